#!/usr/bin/env bash
# zorek for other machines, each from a clean build tree of its own: arm64
# and armhf (their Debian packages too) and s390x, big-endian, whose tests
# check the byte layout.  Every test runs under qemu-user, none may be
# skipped, the demo's files must come out as on this machine (the test
# cross_demo_as_on_the_host), and each package, built again from a clone of
# the commit in another directory, must come out the same, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/../.."
sh tools/install-deps cross
# preset:machine:byte order, as readelf names them
for entry in 'arm64:AArch64:little' 'armhf:ARM:little' 's390x:IBM S/390:big'; do
  preset=${entry%%:*}
  rest=${entry#*:}
  machine=${rest%%:*}
  order=${rest#*:}
  echo "--- $preset"
  rm -rf "build/$preset" "build/$preset-again"
  mkdir -p build
  log=build/$preset.log
  start=$(date +%s)
  timeout 1200 cmake --workflow --preset "$preset" > "$log" 2>&1 || { tail -60 "$log"; exit 1; }
  echo "$preset: workflow in $(($(date +%s) - start)) s"
  # What each test ran and said (ctest -N would empty it).
  tests=build/$preset.tests.log
  cp "build/$preset/Testing/Temporary/LastTest.log" "$tests"
  readelf -h "build/$preset/zorek" > "build/$preset.elf"
  grep -q "Machine: *$machine" "build/$preset.elf" &&
    grep -q "Data: .*$order endian" "build/$preset.elf" ||
    { echo "build/$preset/zorek is no $order-endian $machine program"; exit 1; }
  if grep -q '(Skipped)\|(Disabled)\|Not Run\|No tests were found' "$log"; then
    grep '(Skipped)\|(Disabled)\|Not Run\|No tests were found' "$log"
    echo "$preset: tests were skipped or not run"
    exit 1
  fi
  summary=$(grep -E 'tests passed, 0 tests failed out of [1-9]' "$log") ||
    { echo "$preset: no test ran"; exit 1; }
  echo "$preset: $summary"
  grep -q 'Command: "/usr/bin/qemu-' "$tests" ||
    { echo "$preset: the tests did not run under qemu"; exit 1; }
  grep 'the demo.s LASTUSER.BBS.*as on the host' "$tests" ||
    { echo "$preset: no comparison of the demo with this machine's"; exit 1; }
  case $preset in
  s390x) continue ;;
  esac
  deb=zorek_1.0_$preset.deb
  [ -f "build/$preset/$deb" ] || { echo "no build/$preset/$deb"; exit 1; }
  # The same commit in a tree at another path, its package alone.
  again=build/$preset-again
  git clone -q --no-hardlinks . "$again"
  git -C "$again" checkout -q --detach "$(git rev-parse HEAD)"
  timeout 600 cmake -S "$again" --preset "$preset" -B "$again/build" -DZOREK_TESTS=OFF \
    > "$again.log" 2>&1 || { tail -30 "$again.log"; exit 1; }
  timeout 600 cmake --build "$again/build" --target package >> "$again.log" 2>&1 ||
    { tail -30 "$again.log"; exit 1; }
  cmp "build/$preset/$deb" "$again/build/$deb"
  echo "built twice, the same: $(wc -c < "build/$preset/$deb") bytes, $(sha256sum "build/$preset/$deb")"
done
