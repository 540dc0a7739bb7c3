#!/usr/bin/env bash
# ZOREK16.COM from a clean build tree of its own with the dos preset, and
# the DOS tests of the default build (the label dos, set where
# cmake/programs.cmake declares the program), which must run here, not be
# skipped; a label that selects nothing fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
rm -rf build/dos
timeout 600 cmake --workflow --preset dos
ls -l build/dos/ZOREK16.COM build/dos/packaging/*.ZIP
command -v dosbox >/dev/null || { echo "dosbox is not installed"; exit 1; }
bash .ci/label-tests dos "DOS tests" dosbox
