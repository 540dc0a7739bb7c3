#!/bin/sh
# TAGAREA.BAT as the DOS archive ships it, run under DOSBox with the
# archive's ZOREK16.COM in C:\BBS: the IF ERRORLEVEL ladder must take the
# branch for status 0 (tagged now, then already), 1 (a record of another
# name) and 2 (no tag file), each after the tool's own lines.
# usage: dos_batch.sh ZIP MAKE_SAMPLE WORK_DIR BANNER_FILE
set -u
zip=$1 make_sample=$2 work=$3 banner_file=$4
command -v dosbox > /dev/null || { echo "skipped: dosbox not found"; exit 77; }
fail() { echo "$*"; exit 1; }
rm -rf "$work" && mkdir -p "$work/c/BBS" || exit 1
c=$work/c

crlf() { sed 's/$/\r/'; }
unzip -p "$zip" TAGAREA.BAT > "$c/TAGAREA.BAT" && [ -s "$c/TAGAREA.BAT" ] ||
    fail "no TAGAREA.BAT in $zip"
unzip -p "$zip" ZOREK16.COM > "$c/BBS/ZOREK16.COM" && [ -s "$c/BBS/ZOREK16.COM" ] ||
    fail "no ZOREK16.COM in $zip"
tr -d '\r' < "$c/TAGAREA.BAT" > "$work/tagarea"
# The line that each branch echoes, %1 being the area.
branch() { sed -n "/$1/{n;s/^ECHO //;s/%1/LOCAL/g;p;q}" "$work/tagarea"; }
tagged=$(branch '^IF ERRORLEVEL 1 ')
no_record=$(branch '^:NORECORD')
trouble=$(branch '^:TROUBLE')
[ -n "$tagged" ] && [ -n "$no_record" ] && [ -n "$trouble" ] ||
    fail "the example lacks its three branches"

"$make_sample" "$c/BBS" > /dev/null || fail "make_sample failed"
# A user file whose caller points at another user's record (index 2).
cp "$c/BBS/LASTUSER.BBS" "$c/OTHER.BBS"
printf '\002' | dd of="$c/OTHER.BBS" bs=1 seek=108 conv=notrunc 2>/dev/null

crlf > "$c/RUN.BAT" <<'BAT'
@ECHO OFF
COMMAND /C TAGAREA.BAT LOCAL > OUT0.TXT
COMMAND /C TAGAREA.BAT LOCAL > OUT0B.TXT
COPY C:\BBS\LASTUSER.BBS C:\CALLER.BBS > NUL
COPY C:\OTHER.BBS C:\BBS\LASTUSER.BBS > NUL
COMMAND /C TAGAREA.BAT LOCAL > OUT1.TXT
COPY C:\CALLER.BBS C:\BBS\LASTUSER.BBS > NUL
DEL C:\BBS\MTAG.BBS
COMMAND /C TAGAREA.BAT LOCAL > OUT2.TXT
BAT
printf '[sdl]\noutput=surface\n[mixer]\nnosound=true\n[cpu]\ncore=dynamic\ncycles=fixed 300000\n' \
    > "$work/dosbox.conf"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
    dosbox -conf "$work/dosbox.conf" -c "mount c $c" -c "c:" -c "call RUN.BAT" -c "exit" \
    > "$work/dosbox.log" 2>&1

# expect FILE LINE...: FILE holds exactly these lines, each ending in CR LF.
expect() {
    file=$c/$1
    shift
    [ -f "$file" ] || fail "$1: no output file"
    printf '%s\r\n' "$@" > "$work/expected"
    cmp -s "$work/expected" "$file" || {
        echo "$(basename "$file") holds:"; cat "$file"; echo "expected:"; cat "$work/expected"
        exit 1; }
}
banner=$(cat "$banner_file")
expect OUT0.TXT "$banner" "LOCAL now tagged." "$tagged"
expect OUT0B.TXT "$banner" "LOCAL already tagged." "$tagged"
expect OUT1.TXT "$banner" 'Lee Baker shows as "Pat Chen" in C:\BBS\MTAG.BBS' "LOCAL not tagged." \
    "$no_record"
expect OUT2.TXT "$banner" "$trouble"
echo "the batch example took the branches for ERRORLEVEL 0, 0, 1 and 2"
