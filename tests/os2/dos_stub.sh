#!/bin/sh
# ZOREK.EXE started on DOS (under DOSBox) runs its DOS stub: it says that
# it needs OS/2 and ends with ERRORLEVEL 1, touching nothing else.
# usage: dos_stub.sh EXE WORK_DIR
set -u
exe=$1 work=$2
command -v dosbox > /dev/null || { echo "skipped: dosbox not found"; exit 77; }
fail() { echo "$*"; exit 1; }
rm -rf "$work" && mkdir -p "$work/c" || exit 1
c=$work/c
cp "$exe" "$c/ZOREK.EXE"
printf '@ECHO OFF\r\nZOREK.EXE /mlocal > OUT.TXT\r\nIF ERRORLEVEL 2 GOTO TWO\r\nIF ERRORLEVEL 1 GOTO ONE\r\nECHO 0 > EL.TXT\r\nGOTO END\r\n:TWO\r\nECHO 2 > EL.TXT\r\nGOTO END\r\n:ONE\r\nECHO 1 > EL.TXT\r\n:END\r\n' \
    > "$c/RUN.BAT"
printf '[sdl]\noutput=surface\n[mixer]\nnosound=true\n' > "$work/dosbox.conf"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
    dosbox -conf "$work/dosbox.conf" -c "mount c $c" -c "c:" -c "call RUN.BAT" -c "exit" \
    > "$work/dosbox.log" 2>&1
printf 'This program needs OS/2 2.0 or later.\r\n' > "$work/expected"
cmp -s "$work/expected" "$c/OUT.TXT" || { echo "OUT.TXT holds:"; cat "$c/OUT.TXT"; fail "no such message"; }
[ "$(tr -d ' \r\n' < "$c/EL.TXT")" = 1 ] || fail "ERRORLEVEL $(cat "$c/EL.TXT"), not 1"
ls "$c" | sort | tr '\n' ' ' > "$work/names"
[ "$(cat "$work/names")" = "EL.TXT OUT.TXT RUN.BAT ZOREK.EXE " ] || fail "files: $(cat "$work/names")"
echo "the DOS stub says it needs OS/2, ERRORLEVEL 1"
