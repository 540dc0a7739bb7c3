#!/usr/bin/env bash
# zorek.exe from a clean build tree of its own with the windows preset, its
# tests under Wine, and the Windows tests of the default build (the
# behaviour table, hostile situations, locks and races against zorek.exe,
# the archive and its TAGAREA.CMD): all must run here, none be skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
sh tools/install-deps windows
rm -rf build/windows
timeout 600 cmake --workflow --preset windows | tee build/windows.log
ls -l build/windows/zorek.exe
if grep -q 'Skipped' build/windows.log; then
  echo "Windows tests were skipped"
  exit 1
fi
# The default build was configured before the packages may have come: look
# for the cross compiler again.
cmake --preset default >/dev/null
cmake --build --preset default
timeout 600 ctest --test-dir build/default -R '[Ww]indows|^Hostile\.Situations$|^Lock\.' --output-on-failure --no-tests=error \
  -j 8 | tee build/windows-default.log
if grep -q 'Skipped' build/windows-default.log; then
  echo "Windows tests of the default build were skipped"
  exit 1
fi
