#!/usr/bin/env bash
# A short run of one fuzz target: on a copy of its checked-in corpus (which is only read),
# plus the inputs it makes, for a number of seconds.
#   smoke.sh TARGET CORPUS_DIR ARTIFACT_DIR SECONDS [libFuzzer options...]
# A fault ends the run with a non-zero status and leaves the input in ARTIFACT_DIR.
set -euo pipefail
target="$1" corpus="$2" artifacts="$3" seconds="$4"
shift 4
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$corpus/." "$work/"
mkdir -p "$artifacts"
"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$work"
