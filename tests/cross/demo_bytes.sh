#!/bin/sh
# The demo on this machine and on another: make_sample writes the sample
# BBS directory, zorek tags LOCAL in it, finds it tagged, tags FIDONET.  The
# host's programs and the other machine's (run by $ZOREK_RUNNER, its
# emulator) must leave the same bytes in every file and say the same, with
# the same status, at every step; the host's run must have tagged.
# usage: demo_bytes.sh HOST_MAKE_SAMPLE HOST_ZOREK MAKE_SAMPLE ZOREK WORK_DIR
set -u
host_sample=$1 host_zorek=$2 sample=$3 zorek=$4 work=$5
rm -rf "$work" && mkdir -p "$work" || exit 1
fail() { echo "$*"; exit 1; }

# demo SIDE RUNNER MAKE_SAMPLE ZOREK: the demo in $work/SIDE, each step's
# standard output, standard error and status kept beside the directory.
demo() {
    side=$1 runner=$2 make=$3 tagger=$4
    dir=$work/$side/bbs
    mkdir -p "$dir" || exit 1
    $runner "$make" "$dir" > "$work/$side/sample.out" 2>&1 || fail "$side: make_sample failed"
    cp "$dir/MTAG.BBS" "$work/$side/MTAG.sample"
    step=0
    for area in local local fidonet; do
        step=$((step + 1))
        (cd "$dir" && $runner "$tagger" "/m$area") > "$work/$side/$step.out" 2> "$work/$side/$step.err"
        echo $? > "$work/$side/$step.status"
        cp "$dir/MTAG.BBS" "$work/$side/MTAG.$step"
    done
}
demo host "" "$host_sample" "$host_zorek"
demo target "${ZOREK_RUNNER:-}" "$sample" "$zorek"

# The host's demo tagged: the tag file grew by nothing but changed.
cmp -s "$work/host/MTAG.sample" "$work/host/MTAG.1" && fail "the host's zorek did not tag LOCAL"
cmp -s "$work/host/MTAG.2" "$work/host/MTAG.3" && fail "the host's zorek did not tag FIDONET"
for step in 1 2 3; do
    [ "$(cat "$work/host/$step.status")" = 0 ] || fail "host run $step: status $(cat "$work/host/$step.status")"
done

# Every file of the other machine's demo as the host's, byte for byte, the
# sample's own files among them.
(cd "$work/host" && find . -type f | sort) > "$work/host.files"
(cd "$work/target" && find . -type f | sort) > "$work/target.files"
cmp -s "$work/host.files" "$work/target.files" || {
    diff "$work/host.files" "$work/target.files"; fail "the demos left different files"; }
while read -r file; do
    case $file in ./sample.out) continue ;; esac  # names the directory
    cmp "$work/host/$file" "$work/target/$file" || fail "$file differs from the host's"
done < "$work/host.files"
echo "the demo's LASTUSER.BBS, MTAG.BBS after each of 3 runs, their output and status: as" \
     "on the host, byte for byte (MTAG.BBS $(wc -c < "$work/target/bbs/MTAG.BBS") bytes," \
     "sha256 $(sha256sum < "$work/target/bbs/MTAG.BBS" | cut -c1-16))"
