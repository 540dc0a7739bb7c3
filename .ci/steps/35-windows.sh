#!/usr/bin/env bash
# zorek.exe from a clean build tree of its own with the windows preset, then
# the Windows tests of the default build (the label windows, set where
# cmake/programs.cmake declares the program: its own checks, the behaviour
# table, locks and races against zorek.exe under Wine, the archive and its
# TAGAREA.CMD): all must run here, none be skipped; a label that selects
# nothing fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
sh tools/install-deps windows
rm -rf build/windows
timeout 600 cmake --workflow --preset windows
ls -l build/windows/zorek.exe
# The default build was configured before the packages may have come: look
# for the cross compiler again.
cmake --preset default >/dev/null
cmake --build --preset default
log=$(mktemp)
trap 'rm -f "$log"' EXIT
timeout 600 ctest --test-dir build/default -L '^windows$' -j8 --output-on-failure \
  --no-tests=error | tee "$log"
if grep -q 'Skipped' "$log"; then
  echo "Windows tests of the default build were skipped"
  exit 1
fi
grep -q '/windows_' <(ctest --test-dir build/default -N -L '^windows$') ||
  { echo "zorek.exe under Wine is not among the programs under test"; exit 1; }
