#!/usr/bin/env bash
# BBS nodes on several machines: the default build's nodes tests (the label
# nodes: GlusterFS and Samba servers that each test starts in namespaces of
# its own, zorek on their clients and on the server, SMB nodes beside it),
# which must run here, not be skipped; a label that selects nothing fails.
# Afterwards no server, client or mount of theirs may be left.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -c /dev/fuse ] || { echo "no /dev/fuse: the GlusterFS clients cannot mount"; exit 1; }
bash .ci/label-tests nodes "nodes tests"
left=$( (pgrep -a glusterd; pgrep -a glusterfsd; pgrep -a glusterfs; pgrep -a smbd;
  grep fuse.glusterfs /proc/mounts) || true)
if [ -n "$left" ]; then
  echo "the nodes tests left servers or mounts behind:"
  echo "$left"
  exit 1
fi
