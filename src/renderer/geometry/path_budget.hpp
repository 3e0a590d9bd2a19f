// What one frame's paths may hold and make on the CPU, all repeater copies together, and the
// words that tell the user what a frame past it lost or why it was refused. The counts are
// known from the paths themselves, before they are measured, trimmed or drawn: a frame past
// them is refused before it spends the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records.hpp"

namespace renderer {

// What one frame may upload: a frame at these sizes draws its sixteen samples in a few
// seconds on a CPU rasteriser, and the geometry and its GPU copies stay well under a
// gigabyte.
inline constexpr GeometryBudget kFrameGeometryBudget{
    uint64_t{1} << 22,    // 4 Mi vertices
    uint64_t{1} << 24,    // 16 Mi indices
    uint64_t{1} << 21,    // 2 Mi patches
    uint64_t{160} << 20,  // 160 MiB
};

// Upper bound on the pieces of one frame. A long path with the shortest dash period can
// ask for ten dashes per path unit; past this many the remaining dashes are dropped so
// that a frame's memory and drawing time stay bounded.
inline constexpr std::size_t kMaxPiecesPerFrame = 100'000;

// Upper bound on the dash positions one frame examines, emitted or not: dashes that fall
// outside a trim, or that shrink to nothing because the pattern is finer than doubles
// resolve along a very long path, cost a step each.
inline constexpr std::size_t kMaxDashStepsPerFrame = 1'000'000;

// Upper bound on the vertices of one frame's paths. Each costs its copy, its trimmed pieces'
// copies and its arc lengths (about a hundred bytes in all) and a hundred samples of
// measuring, and the pens make geometry of every vertex they draw (the round pen a ring of at
// least three vertices), of which a frame holds 4 Mi (kFrameGeometryBudget): a frame past this
// could only be drawn with most of its paths trimmed away or unseen.
inline constexpr std::size_t kMaxPathVerticesPerFrame = std::size_t{1} << 22;

// Upper bound on the paths of one frame: each costs its records (a few hundred bytes) and its
// trims' reads from the host whether it draws or not, and past ten times kMaxPiecesPerFrame
// almost all of them would be left out.
inline constexpr std::size_t kMaxPathsPerFrame = std::size_t{1} << 20;

// Largest coordinate, in output pixels or path units, and largest stroke width a frame's geometry
// holds: the GPU reads positions as 32-bit floats, which hold every whole number up to 2^24 and
// past it lose whole pixels. A repeater copy that compounds past it is left out; the original's
// strokes farther out are cut to where they can reach the output.
inline constexpr double kHeldMagnitude = 16777216.0;

struct PathBudget {
    std::size_t paths = kMaxPathsPerFrame;
    std::size_t vertices = kMaxPathVerticesPerFrame;
    std::size_t pieces = kMaxPiecesPerFrame;
    std::size_t dash_steps = kMaxDashStepsPerFrame;
    GeometryBudget geometry = kFrameGeometryBudget;  // what its pieces may make
};

struct PathCounts {
    uint64_t paths = 0;
    uint64_t vertices = 0;
};

// The least geometry of the repeater's copies read, their paths each drawn whole
// (least_paths_geometry): of the copies read that are sure to be drawn (within the pieces cap,
// at `pieces_per_path` pieces a path at most), and of the last copy read.
struct LeastCounts {
    GeometryBudget so_far;
    GeometryBudget last;
    uint64_t pieces_per_path = 2;  // 1 where no trim offset cuts a path in two
};

template <typename Path>
PathCounts count_paths(const std::vector<Path>& paths) {
    PathCounts counts{paths.size(), 0};
    for (const Path& path : paths) counts.vertices += path.vertices.size();
    return counts;
}

// The user's message when paths of these counts pass the budget; nothing when they fit.
std::optional<std::string> paths_refusal(const PathCounts& counts, const PathBudget& budget = {});

// The same for the repeater's copies, foreseen before the later ones are read: `copies` copies
// in all, of which `read` (at least one) hold `so_far` and the last of them read holds `last`;
// each copy still to come is taken to hold as much as that last one. `least`, where the frame
// draws its paths whole: their least geometry, foreseen against the geometry budget too. The
// message says how many copies at most fit every budget known before the frame is drawn (its
// pieces taken as its paths); the geometry it is drawn with may ask for fewer.
std::optional<std::string> copies_refusal(uint64_t copies, uint64_t read, const PathCounts& so_far,
                                          const PathCounts& last, const PathBudget& budget = {},
                                          const LeastCounts* least = nullptr);

// What a frame's budget left out of it. The paths are laid out copy by copy, the repeater's
// first copy (the original) first, and what the budget cannot hold is left out from the end:
// a later copy is left out whole, with all copies after it; within the first copy, the paths
// past the budget (whole, without dashes) or the dashes past it.
struct FrameThinning {
    enum class Limit { None, Pieces, DashSteps };
    Limit limit = Limit::None;  // the budget that ran out; None: nothing was left out
    bool dashes = false;        // the frame is dashed
    std::size_t copies = 1;           // copies the frame's paths belong to
    std::size_t copies_drawn = 0;     // whole copies kept, from the first
    std::size_t first_copy_paths = 0;       // paths of the first copy
    std::size_t first_copy_paths_drawn = 0;  // of them, kept whole (without dashes)
};

// The user's message when something was left out; nothing otherwise.
std::optional<std::string> thinning_message(const FrameThinning& thinning, const PathBudget& budget = {});

}  // namespace renderer
