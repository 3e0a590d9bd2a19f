#include "path_budget.hpp"

#include <algorithm>
#include <cstdint>

namespace renderer {

namespace {

std::string count(uint64_t n) { return std::to_string(n); }

// The most copies that fit `limit`: those read and as many more like the last as the rest
// holds, or, when those read are already past it, as many as their mean allows.
uint64_t copies_within(uint64_t limit, uint64_t read, uint64_t so_far, uint64_t last) {
    if (so_far <= limit) return last > 0 ? read + (limit - so_far) / last : UINT64_MAX;
    return static_cast<uint64_t>(static_cast<double>(limit) * static_cast<double>(read) / static_cast<double>(so_far));
}

}  // namespace

std::optional<std::string> paths_refusal(const PathCounts& counts, const PathBudget& budget) {
    if (counts.paths > budget.paths) {
        return "this frame has " + count(counts.paths) + " paths, more than the " + count(budget.paths) +
               " one frame may take; use fewer paths";
    }
    if (counts.vertices > budget.vertices) {
        return "the paths of this frame hold " + count(counts.vertices) + " vertices, more than the " +
               count(budget.vertices) + " one frame may take; use fewer paths or paths with fewer vertices";
    }
    return std::nullopt;
}

std::optional<std::string> copies_refusal(uint64_t copies, uint64_t read, const PathCounts& so_far,
                                          const PathCounts& last, const PathBudget& budget) {
    read = std::max<uint64_t>(read, 1);
    const uint64_t to_come = copies > read ? copies - read : 0;
    const PathCounts foreseen{so_far.paths + last.paths * to_come, so_far.vertices + last.vertices * to_come};
    const bool too_many_paths = foreseen.paths > budget.paths;
    if (!too_many_paths && foreseen.vertices <= budget.vertices) return std::nullopt;
    // None fit when even the first copy does not.
    const uint64_t fit = std::min(copies_within(budget.paths, read, so_far.paths, last.paths),
                                  copies_within(budget.vertices, read, so_far.vertices, last.vertices));
    // With no copies to foresee, or none fitting, the copies read are past it themselves.
    if (copies <= 1 || fit == 0) return paths_refusal(so_far, budget);
    const std::string what = too_many_paths ? count(foreseen.paths) + " paths, more than the " + count(budget.paths)
                                            : count(foreseen.vertices) + " vertices, more than the " +
                                                  count(budget.vertices);
    return "the " + count(copies) + " copies of this frame's paths would hold " + what +
           " one frame may take; set \"Total Copies\" to " + count(fit) + " or fewer, or use simpler paths";
}

std::optional<std::string> thinning_message(const FrameThinning& t, const PathBudget& budget) {
    if (t.limit == FrameThinning::Limit::None) return std::nullopt;
    const bool pieces = t.limit == FrameThinning::Limit::Pieces;
    const std::string limit = pieces ? "a frame draws at most " + count(budget.pieces) + " pieces"
                                     : "a frame lays at most " + count(budget.dash_steps) + " dash positions";
    if (t.copies_drawn > 0) {
        return limit + ", so only the first " + count(t.copies_drawn) + " of its " + count(t.copies) +
               " copies were drawn; set \"Total Copies\" to " + count(t.copies_drawn) + " or fewer" +
               (t.dashes ? ", or make dashes and gaps longer" : "");
    }
    if (t.dashes && t.copies > 1) {
        return "the frame's dashes were thinned: past the " + count(budget.dash_steps) + " dash positions or " +
               count(budget.pieces) + " pieces a frame takes, the original's later dashes and its " +
               count(t.copies - 1) + " copies were left out; make dashes longer";
    }
    if (t.dashes) {
        return "the frame's dashes were thinned: a frame lays at most " + count(budget.dash_steps) +
               " dash positions and draws at most " + count(budget.pieces) +
               " pieces, and the dashes past these are left out; make dashes and gaps longer";
    }
    return limit + ", so only the first " + count(t.first_copy_paths_drawn) + " of " +
           (t.copies > 1 ? "the original's " : "its ") + count(t.first_copy_paths) + " paths were drawn" +
           (t.copies > 1 ? ", and none of the " + count(t.copies - 1) + " other copies" : "") + "; use fewer paths";
}

}  // namespace renderer
