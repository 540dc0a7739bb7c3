#!/bin/sh
# The LX images written on another machine: its make_lx (run by
# $ZOREK_RUNNER, its emulator) writes ZOREK.EXE and the test images from the
# 32-bit ELF programs the host's tools linked, with the options the OS/2
# project gives make_lx (platform/os2/real/, tests/os2/); each must be the
# host's make_lx's image, byte for byte.
# usage: lx_bytes.sh MAKE_LX OS2_TREE HOST_IMAGES_DIR WORK_DIR
set -u
make_lx=$1 tree=$2 host=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
fail() { echo "$*"; exit 1; }
count=0
# image|ELF program (in OS2_TREE)|options before --stack 32768
while IFS='|' read -r image elf options; do
    [ -f "$tree/$elf" ] || fail "no $tree/$elf"
    [ -f "$host/$image" ] || fail "no $host/$image"
    # shellcheck disable=SC2086  # the options are words
    ${ZOREK_RUNNER:-} "$make_lx" $options --stack 32768 "$tree/$elf" "$work/$image" \
        > "$work/$image.out" 2>&1 || { cat "$work/$image.out"; fail "make_lx failed on $elf"; }
    [ -s "$work/$image.out" ] && { cat "$work/$image.out"; fail "make_lx said something on $elf"; }
    cmp "$host/$image" "$work/$image" || fail "$image differs from the host's"
    echo "$image: $(wc -c < "$work/$image") bytes, as the host's"
    count=$((count + 1))
done <<'IMAGES'
ZOREK.EXE|zorek_os2.elf|--name ZOREK
ZOREK-Z.EXE|zorek_os2.elf|--name ZOREK --zero-fixup-fields
STRADDLE.EXE|tests/straddle.elf|
STRADDLE-Z.EXE|tests/straddle.elf|--zero-fixup-fields
IMAGES
[ "$count" = 4 ] || fail "$count images compared, not 4"
