// Trimming and dashing of one frame's paths into drawable pieces, each with its range
// of the width profile and of the gradient coordinate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "arc_lengths.hpp"
#include "dash.hpp"
#include "path_budget.hpp"
#include "records.hpp"

namespace renderer {

// Density of the arc-length table: samples per Bezier segment.
inline constexpr std::size_t kSamplesPerSegment = 100;

// Everything about one frame's trimming and dashing but the paths.
struct TrimSettings {
    std::vector<Trim> trims;
    TrimMultiplePaths mode = TrimMultiplePaths::Simultaneously;
    std::vector<uint64_t> trim_order;
    std::vector<uint64_t> path_progression_order;
    std::optional<Dash> dash;
    Scope width_scope = Scope::MultiplePaths;
    Scope gradient_scope = Scope::MultiplePaths;
    // The repeater copy of each path (its gradient index); empty: all paths are one copy.
    std::vector<uint32_t> copies;
    // Paths that draw nothing whatever their trims (a stroke width that is not finite):
    // they count as empty. Empty: none.
    std::vector<bool> empty;
    // Paths whose strokes reach farther than a frame's geometry holds (kHeldMagnitude): cut,
    // dashed or not, to where `seen` sees them. Empty: none.
    std::vector<bool> far;
    PathBudget budget;  // its pieces and dash steps
};

// Where path `index`, measured by its arc-length table `lengths`, can be seen in the output
// (seen_stretches.hpp). Dashes that meet none of its stretches are passed over, not laid; a
// far path is drawn only along them.
using SeenStretches = std::function<std::vector<Stretch>(std::size_t index, const ArcLengths& lengths)>;

// One frame's pieces, and what dashing left out of them.
template <typename Vertex>
struct TrimmedFrame {
    std::vector<TrimmedPath<Vertex>> pieces;
    // The parts of the kept ranges whose dashes were passed over as unseen, or that a far path
    // was cut to leave, cut out of their paths like pieces: they still belong to the frame's
    // bounds.
    std::vector<TrimmedPath<Vertex>> unseen;
    // What was left out because the frame's dash positions or pieces ran out.
    FrameThinning thinning;
    bool thinned() const { return thinning.limit != FrameThinning::Limit::None; }
};
using TrimmedFrame2 = TrimmedFrame<PathVertex2>;
using TrimmedFrame3 = TrimmedFrame<PathVertex3>;

// Keeps the part of each path that its trim selects (or, with mode Individually, the part of
// all paths joined in `trim_order` that trims[0] selects), cuts it into dashes, and gives each
// piece its width and gradient ranges by the two scopes. Paths with fewer than two vertices, a
// zero or non-finite length, or no trim produce nothing. With `seen`, dashes are laid only
// where they can be seen, and far paths are cut to where they can. The paths are laid out in
// the progression order (the repeater's first copy first) and what passes the budget is left
// out from the end (FrameThinning); the pieces come out in path index order, each path's in
// order along it.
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
