// Trimming and dashing of one frame's paths into drawable pieces, each with its range
// of the width profile and of the gradient coordinate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "dash.hpp"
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

// Everything about one frame's trimming and dashing but the paths.
struct TrimSettings {
    std::vector<Trim> trims;
    TrimMultiplePaths mode = TrimMultiplePaths::Simultaneously;
    std::vector<uint64_t> trim_order;
    std::vector<uint64_t> path_progression_order;
    std::optional<Dash> dash;
    Scope width_scope = Scope::MultiplePaths;
    Scope gradient_scope = Scope::MultiplePaths;
};

// Where path `index`, measured by its arc-length table `lengths`, can be seen in the output
// (seen_stretches.hpp). Dashes that meet none of its stretches are passed over, not laid.
using SeenStretches = std::function<std::vector<Stretch>(std::size_t index, const std::vector<double>& lengths)>;

// One frame's pieces, and what dashing left out of them.
template <typename Vertex>
struct TrimmedFrame {
    std::vector<TrimmedPath<Vertex>> pieces;
    // The parts of the kept ranges whose dashes were passed over as unseen, cut out of their
    // paths like pieces: they still belong to the frame's bounds.
    std::vector<TrimmedPath<Vertex>> unseen;
    // Dashes were left out because the frame's dash positions or pieces ran out.
    bool thinned = false;
};
using TrimmedFrame2 = TrimmedFrame<PathVertex2>;
using TrimmedFrame3 = TrimmedFrame<PathVertex3>;

// Keeps the part of each path that its trim selects (or, with mode Individually, the part of
// all paths joined in `trim_order` that trims[0] selects), cuts it into dashes, and gives each
// piece its width and gradient ranges by the two scopes. Paths with fewer than two vertices, a
// zero or non-finite length, or no trim produce nothing. With `seen`, dashes are laid only
// where they can be seen.
TrimmedFrame2 trim_frame(const std::vector<Path2>& paths, const TrimSettings& settings,
                         const SeenStretches& seen = {});
TrimmedFrame3 trim_frame(const std::vector<Path3>& paths, const TrimSettings& settings,
                         const SeenStretches& seen = {});

// The pieces of trim_frame, every dash laid.
std::vector<TrimmedPath2> trim_paths(const std::vector<Path2>& paths, std::vector<Trim> trims,
                                     TrimMultiplePaths mode, const std::vector<uint64_t>& trim_order,
                                     const std::vector<uint64_t>& path_progression_order, std::optional<Dash> dash,
                                     Scope width_scope, Scope gradient_scope);
std::vector<TrimmedPath3> trim_paths(const std::vector<Path3>& paths, std::vector<Trim> trims,
                                     TrimMultiplePaths mode, const std::vector<uint64_t>& trim_order,
                                     const std::vector<uint64_t>& path_progression_order, std::optional<Dash> dash,
                                     Scope width_scope, Scope gradient_scope);

}  // namespace renderer
