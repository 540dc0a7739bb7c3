#!/usr/bin/env bash
# ZOREK.EXE from a clean build tree of its own with the os2 preset, then the
# OS/2 tests of the default build (the label os2, set where
# cmake/programs.cmake declares the program: ZOREK.EXE under os2_host,
# make_lx, the LX rules, the archive), which must run here, not be skipped;
# a label that selects nothing fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The host maps programs at 0x10000.
min_addr=$(cat /proc/sys/vm/mmap_min_addr)
if [ "$min_addr" -gt 65536 ]; then
  sysctl -w vm.mmap_min_addr=65536 || echo "cannot lower vm.mmap_min_addr ($min_addr)"
fi
rm -rf build/os2
timeout 600 cmake --workflow --preset os2
ls -l build/os2/ZOREK.EXE
bash .ci/label-tests os2 "OS/2 tests" os2_lx
