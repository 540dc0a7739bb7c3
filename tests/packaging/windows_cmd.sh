#!/bin/sh
# TAGAREA.CMD as the Windows archive ships it, run by Wine's cmd with the
# archive's ZOREK.EXE, C:\BBS in the script changed to a work directory as
# its REM line asks: it must take the branch for status 0 (tagged now, then
# already), 1 (a record of another name) and 2 (no tag file), each after
# the tool's own lines, end with the tool's status, and log the failure.
# usage: windows_cmd.sh WINE_RUN ZIP MAKE_SAMPLE WORK_DIR BANNER_FILE
set -u
wine_run=$1 zip=$2 make_sample=$3 work=$4 banner_file=$5
fail() { echo "$*"; exit 1; }
rm -rf "$work" && mkdir -p "$work/bbs" || exit 1
bbs=$work/bbs

unzip -p "$zip" TAGAREA.CMD > "$work/TAGAREA.CMD" && [ -s "$work/TAGAREA.CMD" ] ||
    fail "no TAGAREA.CMD in $zip"
unzip -p "$zip" ZOREK.EXE > "$bbs/ZOREK.EXE" && [ -s "$bbs/ZOREK.EXE" ] ||
    fail "no ZOREK.EXE in $zip"
"$make_sample" "$bbs" > /dev/null || fail "make_sample failed"
# A user file whose caller points at another user's record (index 2).
cp "$bbs/LASTUSER.BBS" "$work/CALLER.BBS"
cp "$bbs/LASTUSER.BBS" "$work/OTHER.BBS"
printf '\002' | dd of="$work/OTHER.BBS" bs=1 seek=108 conv=notrunc 2>/dev/null

# Wine's drive Z: is the root of this system.
windows_path='Z:'$(printf '%s' "$bbs" | sed 's|/|\\|g')
sed "s|C:\\\\BBS|$(printf '%s' "$windows_path" | sed 's|\\|\\\\|g')|g" "$work/TAGAREA.CMD" \
    > "$bbs/TAGAREA.CMD"
grep -q 'C:\\BBS' "$bbs/TAGAREA.CMD" && fail "C:\\BBS left in the script"
grep -qF "$windows_path\\ZOREK.EXE /m%1" "$bbs/TAGAREA.CMD" || fail "TAGAREA.CMD does not run ZOREK.EXE"

# The line that each branch echoes, %1 being the area.
branch() { tr -d '\r' < "$work/TAGAREA.CMD" | sed -n "/$1/{n;s/^ECHO //;s/%1/LOCAL/g;p;q}"; }
tagged=$(branch '^:TAGGED')
no_record=$(branch '^:NORECORD')
trouble=$(branch '^IF "%STATUS%"=="1"')
[ -n "$tagged" ] && [ -n "$no_record" ] && [ -n "$trouble" ] ||
    fail "the example lacks its three branches"

# run NAME STATUS LINE...: the script's standard output is exactly these
# lines, each ending in CR LF, and its status STATUS.
run() {
    name=$1 want=$2
    shift 2
    (cd "$bbs" && "$wine_run" cmd /c TAGAREA.CMD LOCAL) > "$work/$name.out" 2> "$work/$name.err"
    status=$?
    printf '%s\r\n' "$@" > "$work/expected"
    cmp -s "$work/expected" "$work/$name.out" || {
        echo "$name: the script wrote:"; od -c "$work/$name.out"; cat "$work/$name.err"
        echo "expected:"; cat "$work/expected"; exit 1; }
    [ "$status" -eq "$want" ] || fail "$name: status $status, not $want"
}
banner=$(cat "$banner_file")
run tagged 0 "$banner" "LOCAL now tagged." "$tagged"
run again 0 "$banner" "LOCAL already tagged." "$tagged"
cp "$work/OTHER.BBS" "$bbs/LASTUSER.BBS"
run other 1 "$banner" "Lee Baker shows as \"Pat Chen\" in $windows_path\\MTAG.BBS" "LOCAL not tagged." \
    "$no_record"
cp "$work/CALLER.BBS" "$bbs/LASTUSER.BBS"
rm "$bbs/MTAG.BBS"
run trouble 2 "$banner" "$trouble"
grep -qF "Unable to open $windows_path\\MTAG.BBS" "$work/trouble.err" ||
    fail "the tool's message is not on standard error"
grep -q 'failed with status 2' "$bbs/ZOREK.LOG" || fail "ZOREK.LOG does not tell the failure"
echo "TAGAREA.CMD took the branches for status 0, 0, 1 and 2"
