#!/usr/bin/env bash
# ZOREK16.COM from a clean build tree of its own with the dos preset, and
# the DOS tests of the default build (the label dos, set where
# cmake/programs.cmake declares the program), which must run here, not be
# skipped; a label that selects nothing fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
rm -rf build/dos
timeout 600 cmake --workflow --preset dos
ls -l build/dos/ZOREK16.COM
command -v dosbox >/dev/null || { echo "dosbox is not installed"; exit 1; }
# The label takes in the DOS archive's test, which compares its dates with
# the last commit: the default build is brought up to date first.
timeout 300 cmake --preset default >/dev/null
timeout 600 cmake --build build/default
log=$(mktemp)
trap 'rm -f "$log"' EXIT
timeout 600 ctest --test-dir build/default -L '^dos$' -j8 --output-on-failure --no-tests=error |
  tee "$log"
if grep -q '(Skipped)' "$log"; then
  echo "DOS tests were skipped; they must run here"
  exit 1
fi
