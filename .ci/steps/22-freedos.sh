#!/usr/bin/env bash
# ZOREK16.COM on a real DOS kernel: the default build's FreeDOS tests (the
# label freedos, set where cmake/programs.cmake declares the program under
# test: FreeDOS 1.4 with SHARE under qemu), which must run here, not be
# skipped; a label that selects nothing fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v qemu-system-i386 >/dev/null || { echo "qemu-system-i386 is not installed"; exit 1; }
bash .ci/label-tests freedos "FreeDOS tests" freedos
