#!/usr/bin/env bash
# The Debian package from clean build trees.  The deb workflow builds zorek as
# the package has it, runs every test on that build (lintian's check of the
# package among them, which must run here) and makes the package; a second
# tree elsewhere builds the same commit again, and the package and every BBS
# archive must come out the same, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/../.."
sh tools/install-deps deb
command -v lintian >/dev/null || { echo "lintian is not installed"; exit 1; }
rm -rf build/deb build/deb-again
timeout 900 cmake --workflow --preset deb
[ "$(ctest --test-dir build/deb -N -R '^packaging_deb$' | grep -c 'Test *#')" -eq 1 ] ||
  { echo "the deb build has no test packaging_deb"; exit 1; }
timeout 600 cmake --preset deb -B build/deb-again -DZOREK_TESTS=OFF > /dev/null
timeout 600 cmake --build build/deb-again --target package bbs-archives > /dev/null
cd build/deb
archives=$(ls ./*.deb packaging/*.ZIP)
for archive in $archives; do
  cmp "$archive" "../deb-again/$archive"
  echo "built twice, the same: $(sha256sum "$archive")"
done
