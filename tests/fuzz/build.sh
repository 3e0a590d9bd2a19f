#!/usr/bin/env bash
# Builds the arbitrary-value fuzz target with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and optionally runs it on the checked-in corpus.
#   tests/fuzz/build.sh               build only
#   tests/fuzz/build.sh 300           build, then fuzz for 300 seconds
# The binary goes to build-fuzz/ (git-ignored). New inputs are kept in build-fuzz/corpus;
# the checked-in corpus in tests/fuzz/corpus is only read. Failing inputs land in build-fuzz/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cxx="${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++)}"
out="$root/build-fuzz"
mkdir -p "$out/corpus"

"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/src" -I"$root/src/params" -I"$root/src/renderer" -I"$root/host/include" -I"$root/host/sim" \
  "$root/tests/fuzz/arb_values_fuzz.cpp" \
  "$root/src/params/ArbDelegate.cpp" "$root/src/params/ArbGradient.cpp" "$root/src/params/ArbGraph.cpp" \
  "$root/src/params/ArbString.cpp" \
  "$root/host/sim/sim_handles.cpp" "$root/host/sim/sim_suites.cpp" \
  -o "$out/arb_values_fuzz" -lpthread

if [ "${1:-}" != "" ]; then
  "$out/arb_values_fuzz" -max_total_time="$1" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus" "$root/tests/fuzz/corpus"
fi
