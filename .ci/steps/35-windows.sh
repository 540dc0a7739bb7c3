#!/usr/bin/env bash
# zorek.exe from a clean build tree of its own with the windows preset, then
# the Windows tests of the default build (the label windows, set where
# cmake/programs.cmake declares the program: its own checks, the behaviour
# table, hostile situations, locks and races against zorek.exe under Wine,
# the archive and its TAGAREA.CMD): all must run here, none be skipped; a
# label that selects nothing fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
rm -rf build/windows
timeout 600 cmake --workflow --preset windows
ls -l build/windows/zorek.exe build/windows/packaging/*.ZIP
bash .ci/label-tests windows "Windows tests" windows
