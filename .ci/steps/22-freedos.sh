#!/usr/bin/env bash
# ZOREK16.COM on a real DOS kernel: the default build's FreeDOS tests (the
# label freedos, set where cmake/programs.cmake declares the program under
# test: FreeDOS 1.4 with SHARE under qemu), when the FreeDOS kit is
# supplied (tests/freedos/README.md); then they must run here, not be
# skipped, and a label that selects nothing fails.  Without the kit the
# step says so and runs nothing: DOSBox (20-dos.sh) is the DOS program's
# CI host.
set -euo pipefail
cd "$(dirname "$0")/../.."
timeout 300 cmake --preset default >/dev/null
# Where the build looks for the kit: ZOREK_TESTBEDS_DIR of its cache.
dir=$(cmake -N -L build/default 2>/dev/null | sed -n 's/^ZOREK_TESTBEDS_DIR:PATH=//p')
kit=${dir:-../shared/testbeds}/freedos-1.4-share.tar.gz
if [ ! -f "$kit" ]; then
  echo "The FreeDOS kit is not supplied ($kit is not there): the FreeDOS tests are not run."
  echo "DOSBox runs the DOS program's tests (20-dos.sh); tests/freedos/README.md says what the kit holds."
  exit 0
fi
command -v qemu-system-i386 >/dev/null || { echo "qemu-system-i386 is not installed"; exit 1; }
bash .ci/label-tests freedos "FreeDOS tests" freedos
