#include "path_budget.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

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
                                          const PathCounts& last, const PathBudget& budget, const LeastCounts* least) {
    read = std::max<uint64_t>(read, 1);
    const uint64_t to_come = copies > read ? copies - read : 0;
    // The least geometry is that of the copies drawn: past the pieces cap the later copies are
    // left out, and a path drawn whole makes one piece, or two where its trim's offset cuts it.
    // Only the copies still to come that are sure to be drawn count against the budget.
    uint64_t least_to_come = 0;
    const uint64_t pieces = least ? std::max<uint64_t>(least->pieces_per_path, 1) : 1;
    if (pieces * so_far.paths <= budget.pieces) {
        const uint64_t room = budget.pieces - pieces * so_far.paths;
        least_to_come = last.paths > 0 ? std::min(to_come, room / (pieces * last.paths)) : to_come;
    }
    // Each budget known before the frame is drawn: what the copies read hold of it, what the
    // last one does, and what the copies are foreseen to hold in all.
    struct Quantity {
        const char* what;
        uint64_t limit, so_far, last, foreseen;
        bool refuses;  // a frame foreseen past it is refused; the pieces only leave copies out
    };
    const auto quantity = [&](const char* what, uint64_t limit, uint64_t so, uint64_t one, uint64_t more,
                              bool refuses) { return Quantity{what, limit, so, one, so + one * more, refuses}; };
    std::vector<Quantity> quantities = {
        quantity("paths", budget.paths, so_far.paths, last.paths, to_come, true),
        quantity("vertices", budget.vertices, so_far.vertices, last.vertices, to_come, true),
        quantity("pieces", budget.pieces, so_far.paths, last.paths, to_come, false),
    };
    if (least) {
        const GeometryBudget& g = budget.geometry;
        const GeometryBudget& s = least->so_far;
        const GeometryBudget& l = least->last;
        quantities.push_back(quantity("vertices of geometry", g.vertices, s.vertices, l.vertices, least_to_come, true));
        quantities.push_back(quantity("indices", g.indices, s.indices, l.indices, least_to_come, true));
        quantities.push_back(quantity("patches", g.patches, s.patches, l.patches, least_to_come, true));
        quantities.push_back(quantity("bytes of geometry", g.bytes, s.bytes, l.bytes, least_to_come, true));
    }
    const Quantity* past = nullptr;
    uint64_t fit = UINT64_MAX;
    for (const Quantity& q : quantities) {
        if (q.refuses && !past && q.foreseen > q.limit) past = &q;
        const uint64_t within = copies_within(q.limit, read, q.so_far, q.last);
        // Pieces past the cap leave later copies out, the original's kept first.
        fit = std::min(fit, q.refuses ? within : std::max<uint64_t>(within, 1));
    }
    if (!past) return std::nullopt;
    const bool geometry = past->what != std::string("paths") && past->what != std::string("vertices");
    // With no copies to foresee, or none fitting, the copies read are past it themselves.
    if (copies <= 1 || fit == 0) {
        if (auto refusal = paths_refusal(so_far, budget)) return refusal;
        return "the paths of this frame need at least " + count(past->so_far) + " " + past->what +
               ", more than the " + count(past->limit) + " one frame may hold; use fewer or simpler paths";
    }
    return "the " + count(copies) + " copies of this frame's paths would " + (geometry ? "need at least " : "hold ") +
           count(past->foreseen) + " " + past->what + ", more than the " + count(past->limit) + " one frame may " +
           (geometry ? "hold" : "take") + "; set \"Total Copies\" to at most " + count(fit) + ", or use simpler paths";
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
