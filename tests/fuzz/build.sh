#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and optionally runs one on its checked-in corpus.
#   tests/fuzz/build.sh                      build only
#   tests/fuzz/build.sh 300                  build, then fuzz the stored values for 300 seconds
#   tests/fuzz/build.sh 300 composition      build, then fuzz the composition reader
#   tests/fuzz/build.sh 300 geometry         build, then fuzz pre-render and the frame's geometry
# The binaries go to build-fuzz/ (git-ignored). New inputs are kept in build-fuzz/corpus,
# build-fuzz/composition_corpus and build-fuzz/geometry_corpus; the checked-in corpora in
# tests/fuzz are only read.
# Failing inputs land in build-fuzz/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cxx="${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++)}"
out="$root/build-fuzz"
mkdir -p "$out/corpus" "$out/composition_corpus" "$out/geometry_corpus"
flags=(-std=c++20 -fconstexpr-steps=100000000 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)

"$cxx" "${flags[@]}" \
  -I"$root/src" -I"$root/src/params" -I"$root/src/renderer" -I"$root/host/include" -I"$root/host/sim" -I"$root/src/platform" -I/usr/include/utf8cpp \
  "$root/tests/fuzz/arb_values_fuzz.cpp" \
  "$root/src/params/ArbDelegate.cpp" "$root/src/params/ArbGradient.cpp" "$root/src/params/ArbGraph.cpp" \
  "$root/src/params/ArbString.cpp" "$root/src/params/ArbHandles.cpp" "$root/src/params/ArbGeneric.cpp" \
  "$root/src/params/ArbStringUI.cpp" "$root/src/params/GradientButtons.cpp" \
  "$root/src/params/GradientDrawUtils.cpp" "$root/src/params/DrawbotSession.cpp" "$root/src/params/GradientProcess.cpp" \
  "$root/src/params/ColorSpace.cpp" "$root/src/params/WarningBox.cpp" "$root/src/platform/clipboard_linux.cpp" \
  "$root/host/sim/sim_handles.cpp" "$root/host/sim/sim_suites.cpp" \
  -o "$out/arb_values_fuzz" -lpthread

"$cxx" "${flags[@]}" \
  -I"$root/src" -I"$root/src/renderer" -I"$root/host/include" -I"$root/host/sim" -I"$root/src/platform" -I/usr/include/utf8cpp -I/usr/include/utf8cpp \
  "$root/tests/fuzz/composition_fuzz.cpp" \
  "$root/src/PathAcquisition.cpp" "$root/src/LayerName.cpp" \
  "$root/host/sim/composition_file.cpp" "$root/host/sim/sim_comp.cpp" "$root/host/sim/sim_comp_suites.cpp" \
  "$root/host/sim/sim_suites.cpp" \
  -o "$out/composition_fuzz" -lpthread

renderer="$root/src/renderer"
"$cxx" "${flags[@]}" \
  -I"$root/src" -I"$renderer" -I"$root/host/include" \
  "$root/tests/fuzz/geometry_fuzz.cpp" \
  "$renderer/cubic_curve_3d.cpp" "$renderer/curve.cpp" "$renderer/dash.cpp" "$renderer/flat_pen.cpp" \
  "$renderer/flat_pen_caps_joins.cpp" "$renderer/flatten_budget.cpp" "$renderer/frame_geometry_budget.cpp" \
  "$renderer/icosphere.cpp" "$renderer/path_attribute.cpp" "$renderer/piece_walk.cpp" "$renderer/pre_render.cpp" \
  "$renderer/pre_render_checks.cpp" "$renderer/round_pen.cpp" "$renderer/sphere_pen.cpp" \
  "$renderer/stroke_bounds.cpp" "$renderer/stroke_geometry.cpp" "$renderer/timer.cpp" "$renderer/trim_paths.cpp" \
  "$renderer/trim_prepare.cpp" "$renderer/width_profile.cpp" \
  -o "$out/geometry_fuzz" -lpthread

if [ "${1:-}" != "" ]; then
  if [ "${2:-}" = "geometry" ]; then
    # A frame at the frame budget takes seconds to assemble, ten times more under the sanitizers.
    "$out/geometry_fuzz" -max_total_time="$1" -max_len=1024 -timeout=30 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$out/" "$out/geometry_corpus" "$root/tests/fuzz/geometry_corpus"
  elif [ "${2:-}" = "composition" ]; then
    "$out/composition_fuzz" -max_total_time="$1" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/" "$out/composition_corpus" "$root/tests/fuzz/composition_corpus"
  else
    "$out/arb_values_fuzz" -max_total_time="$1" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus" "$root/tests/fuzz/corpus"
  fi
fi
