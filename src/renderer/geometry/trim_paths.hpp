// Trimming and dashing of one frame's paths into drawable pieces, each with its range
// of the width profile and of the gradient coordinate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "records.hpp"

namespace renderer {

// Density of the arc-length table: samples per Bezier segment.
inline constexpr std::size_t kSamplesPerSegment = 100;

// Upper bound on the pieces of one frame. A long path with the shortest dash period can
// ask for ten dashes per path unit; past this many the remaining dashes are dropped so
// that a frame's memory and drawing time stay bounded.
inline constexpr std::size_t kMaxPiecesPerFrame = 100'000;

// Upper bound on the dash positions one frame examines, emitted or not: dashes that fall
// outside a trim, or that shrink to nothing because the pattern is finer than doubles
// resolve along a very long path, cost a step each.
inline constexpr std::size_t kMaxDashStepsPerFrame = 1'000'000;

// Keeps the part of each path that its trim selects (or, with `mode` Individually, the
// part of all paths joined in `trim_order` that trims[0] selects), cuts it into dashes,
// and gives each piece its width and gradient ranges by the two scopes. Paths with
// fewer than two vertices, a zero or non-finite length, or no trim produce nothing.
std::vector<TrimmedPath2> trim_paths(const std::vector<Path2>& paths, std::vector<Trim> trims,
                                     TrimMultiplePaths mode, const std::vector<uint64_t>& trim_order,
                                     const std::vector<uint64_t>& path_progression_order, std::optional<Dash> dash,
                                     Scope width_scope, Scope gradient_scope);
std::vector<TrimmedPath3> trim_paths(const std::vector<Path3>& paths, std::vector<Trim> trims,
                                     TrimMultiplePaths mode, const std::vector<uint64_t>& trim_order,
                                     const std::vector<uint64_t>& path_progression_order, std::optional<Dash> dash,
                                     Scope width_scope, Scope gradient_scope);

}  // namespace renderer
