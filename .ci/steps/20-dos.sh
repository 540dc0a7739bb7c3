#!/usr/bin/env bash
# ZOREK16.COM from a clean build tree of its own with the dos preset, and
# the DOSBox tests of the default build, which must run here, not be skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
rm -rf build/dos
timeout 600 cmake --workflow --preset dos
ls -l build/dos/ZOREK16.COM
command -v dosbox >/dev/null || { echo "dosbox is not installed"; exit 1; }
timeout 600 ctest --test-dir build/default -R '^dos_(com_size|differential)$' \
  --output-on-failure --no-tests=error
