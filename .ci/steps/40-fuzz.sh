#!/usr/bin/env bash
# A minute of fuzzing of the default build's fuzz target, from its seeds
# alone, so that each CI run starts afresh.
set -euo pipefail
cd "$(dirname "$0")/../.."
corpus=$(mktemp -d "${TMPDIR:-/tmp}/zorek-ci-corpus-XXXXXX")
trap 'rm -rf "$corpus"' EXIT
tests/fuzz/run 60 build/default "$corpus"
