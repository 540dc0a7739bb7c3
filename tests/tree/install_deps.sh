#!/bin/sh
# tools/install-deps as a user who is not root and has no sudo: with a
# package missing it says what to do (run it as root, or install sudo) on
# standard error and fails, before it claims or changes anything (nothing
# on standard output, no apt-get, no dpkg --add-architecture); with nothing
# missing it ends at once, quietly.  id, apt-get and dpkg are stand-ins
# that say they were called; the rest is the system's.
# usage: install_deps.sh INSTALL_DEPS
set -u
script=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "$*"; status=1; }

mkdir "$tmp/bin" "$tmp/tools"
cp "$script" "$tmp/tools/install-deps"
for tool in sh dirname grep dpkg-query; do
  path=$(command -v "$tool") || { echo "no $tool here"; exit 1; }
  ln -s "$path" "$tmp/bin/$tool"
done
printf '#!/bin/sh\necho 1000\n' > "$tmp/bin/id"
for tool in apt-get dpkg; do
  printf '#!/bin/sh\necho "%s was called: $*" >>"%s/called"\n' "$tool" "$tmp" > "$tmp/bin/$tool"
done
chmod +x "$tmp/bin/id" "$tmp/bin/apt-get" "$tmp/bin/dpkg"
# A package that is there, and a list with one that is not, of another
# architecture, as wine32:i386 is.
here=$(dpkg-query -W -f='${Package}\n' dpkg 2>/dev/null)
[ "$here" = dpkg ] || { echo "dpkg-query does not know dpkg"; exit 1; }
echo dpkg > "$tmp/tools/debian-packages-there"
printf '# a list\ndpkg\nzorek-no-such-package:i386\n' > "$tmp/tools/debian-packages-missing"

# list, status, whether standard error must say what to do
for case in 'there 0 no' 'missing 1 yes'; do
  set -- $case
  rm -f "$tmp/called"
  PATH=$tmp/bin sh "$tmp/tools/install-deps" "$1" > "$tmp/out" 2> "$tmp/err"
  got=$?
  [ "$got" -eq "$2" ] || fail "$1: status $got, not $2"
  [ -s "$tmp/out" ] && fail "$1: standard output says: $(cat "$tmp/out")"
  [ -e "$tmp/called" ] && fail "$1: $(cat "$tmp/called")"
  if [ "$3" = yes ]; then
    grep -q 'zorek-no-such-package:i386' "$tmp/err" || fail "$1: the missing package not named"
    grep -q 'as root' "$tmp/err" && grep -q 'install sudo' "$tmp/err" ||
      fail "$1: standard error does not say to run it as root or install sudo: $(cat "$tmp/err")"
  else
    [ -s "$tmp/err" ] && fail "$1: standard error says: $(cat "$tmp/err")"
  fi
done
[ $status -eq 0 ] && echo "without root or sudo: told what to do, nothing claimed or changed"
exit $status
