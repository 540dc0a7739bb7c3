#!/bin/sh
# HACKING.md against the tree it describes, so that the guide cannot drift:
#   - the runners it names, prefix and batch, are those the tree declares
#     (ZOREK_RUNNER_<runner>_KIND in tests/CMakeLists.txt and in the test
#     beds' test_bed.cmake), and the runners it calls "of no test bed" are
#     those of tests/CMakeLists.txt;
#   - the CI steps it lists "in name order" are .ci/steps/*.sh, in that
#     order, and .ci/run has its run bit;
#   - every path it names in backquotes under a top folder of the tree is
#     there (<...> stands for any name);
#   - every test it names (Table/Suite, Suite.Test, Suite.*, packaging_...)
#     is among those CTest lists, and every ctest -R it gives selects some.
# usage: hacking.sh HACKING_MD SOURCE_DIR CTEST BUILD_DIR
set -u
guide=$1 top=$2 ctest=$3 build=$4
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "HACKING.md: $*"; status=1; }

# The guide on one line, and its backquoted words, one a line.
tr '\n' ' ' < "$guide" | sed 's/  */ /g' > "$tmp/text"
grep -o '`[^`]*`' "$tmp/text" | tr -d '`' > "$tmp/quoted"
[ -s "$tmp/quoted" ] || { echo "nothing in backquotes in $guide"; exit 1; }

# The backquoted words of the first "PHRASE (...)", sorted.
named() { grep -o "$1 ([^)]*)" "$tmp/text" | head -n 1 | grep -o '`[^`]*`' | tr -d '`' | sort; }
same() {  # what, the guide's list, the tree's list
  if [ ! -s "$2" ]; then fail "says nothing of $1"
  elif ! cmp -s "$2" "$3"; then
    fail "$1: it names $(tr '\n' ' ' < "$2")but the tree has $(tr '\n' ' ' < "$3")"
  fi
}

# Runners, by kind, and where the runners of no test bed are declared.
grep -o 'set(ZOREK_RUNNER_[a-z0-9_]*_KIND [a-z]*)' "$top/tests/CMakeLists.txt" \
  "$top"/tests/*/test_bed.cmake |
  sed 's/^\(.*\):set(ZOREK_RUNNER_\([a-z0-9_]*\)_KIND \([a-z]*\))$/\3 \2 \1/' > "$tmp/runners"
[ -s "$tmp/runners" ] || { echo "no runners found in $top/tests"; exit 1; }
for kind in prefix batch; do
  awk -v k=$kind '$1 == k { print $2 }' "$tmp/runners" | sort > "$tmp/tree-$kind"
  named "A $kind runner" > "$tmp/guide-$kind"
  same "the $kind runners" "$tmp/guide-$kind" "$tmp/tree-$kind"
done
awk -v f="$top/tests/CMakeLists.txt" '$3 == f { print $2 }' "$tmp/runners" | sort > "$tmp/tree-top"
named "the runners of no test bed" > "$tmp/guide-top"
same "the runners of tests/CMakeLists.txt" "$tmp/guide-top" "$tmp/tree-top"

# The CI steps, in the order .ci/run runs them.
(cd "$top/.ci/steps" && for s in *.sh; do [ -e "$s" ] && echo "$s"; done) > "$tmp/tree-steps"
sed -n 's/.*in name order: //p' "$tmp/text" | sed 's/\. .*//' | grep -o '`[^`]*`' |
  tr -d '`' > "$tmp/guide-steps"
same "the CI steps in name order" "$tmp/guide-steps" "$tmp/tree-steps"
[ -x "$top/.ci/run" ] || fail "gives ./.ci/run, which has no run bit"

# Paths under the tree's top folders.
(cd "$top" && ls -d */ .ci/ | sed 's,/$,,') > "$tmp/tops"
while IFS= read -r word; do
  case $word in *' '*) continue ;; esac
  grep -qxF "${word%%/*}" "$tmp/tops" || continue
  pattern=$(printf '%s\n' "$word" | sed 's/<[^>]*>/*/g')
  # shellcheck disable=SC2086 # the pattern is meant to be expanded
  set -- "$top"/$pattern
  [ -e "$1" ] || fail "names $word, which is not in the tree"
done < "$tmp/quoted"

# Tests.  ctest -N: "  Test  #12: name" and, for a parameterised case, more.
"$ctest" --test-dir "$build" -N > "$tmp/ctest" 2>&1 ||
  { cat "$tmp/ctest"; echo "ctest -N failed"; exit 1; }
sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p' "$tmp/ctest" > "$tmp/tests"
[ -s "$tmp/tests" ] || { echo "ctest -N lists no tests in $build"; exit 1; }
while IFS= read -r word; do
  case $word in
  *'<'* | *' '*) continue ;;
  [A-Z][a-z]*/[A-Z]*) re="^$word[./]" ;;
  [A-Z][a-z]*.\*) re="^${word%.\*}\\." ;;
  [A-Z][a-z]*.[A-Z][a-z]*) re="^$word\$" ;;
  packaging_*) re="^$(printf '%s' "$word" | sed 's/\*/.*/g')\$" ;;
  *) continue ;;
  esac
  grep -q "$re" "$tmp/tests" || fail "names the test $word, which CTest does not list"
done < "$tmp/quoted"
grep -o 'ctest [^`]*-R [^`]*' "$tmp/quoted" | while IFS= read -r command; do
  re=$(printf '%s\n' "$command" | sed "s/.*-R *//; s/^'\(.*\)'.*/\1/; s/ .*//")
  "$ctest" --test-dir "$build" -N -R "$re" | grep -q 'Total Tests: [1-9]' ||
    echo "HACKING.md: $command selects no test"
done > "$tmp/commands"
[ -s "$tmp/commands" ] && { cat "$tmp/commands"; status=1; }

[ $status -eq 0 ] && echo "HACKING.md: $(wc -l < "$tmp/quoted") words in backquotes, all as the tree has them"
exit $status
