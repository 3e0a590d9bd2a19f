/*
 * Checks a pre-render input against its consistency rules and returns the first broken one as the
 * text of its failed condition, or nothing when all hold. The sphere pen counts its 3D paths and
 * the other pens their 2D paths; the configs, both orders and the trims are measured against that
 * count. The width profile is checked on its own.
 */
#include "pre_render_checks.hpp"

#include <cmath>
#include <vector>

namespace renderer {

namespace {

bool is_finite(const glm::dvec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Entries in range and none twice; `seen` holds one flag per path.
std::optional<std::string> check_order(const std::vector<uint64_t>& order, std::size_t num_paths, bool unique,
                                       const char* size_rule) {
    if (order.size() != num_paths) {
        return size_rule;
    }
    std::vector<bool> seen(num_paths, false);
    for (uint64_t i : order) {
        // Written as a negated less-than so an index at or past num_paths is caught before seen[i]
        // is read.
        if (!(i < num_paths)) {
            return "i < num_paths";
        }
        // For three paths, {0, 0, 1} passes when repeats are allowed but fails at the second 0
        // when unique.
        if (unique && seen[i]) {
            return "!scope_path_seen[i]";
        }
        seen[i] = true;
    }
    return std::nullopt;
}

std::optional<std::string> check_thickness_graph(const std::vector<PathVertex2>& graph) {
    if (graph.size() < 2) {
        return "thickness_graph.size() >= 2";
    }
    if (graph[0].point.x != 0.0) {
        return "thickness_graph[0].point.x == 0.0";
    }
    if (graph.back().point.x != 1.0) {
        return "thickness_graph.back().point.x == 1.0";
    }
    for (const PathVertex2& v : graph) {
        if (!is_finite(v.point) || !is_finite(v.in) || !is_finite(v.out)) {
            return "thickness_graph values are finite";
        }
    }
    for (std::size_t k = 0; k + 1 < graph.size(); ++k) {
        // Neighbours with equal x pass, so the profile may step; only a decrease fails.
        if (graph[k + 1].point.x < graph[k].point.x) {
            return "thickness_graph[k].point.x <= thickness_graph[k + 1].point.x";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find_input_fault(const PreRenderInput& input) {
    const std::size_t num_paths = input.pen_shape == PenShape::Sphere ? input.paths_3d.size() : input.paths.size();
    const bool individually = input.trim_multiple_paths == TrimMultiplePaths::Individually;
    if (input.path_configs.size() != num_paths) {
        return "path_configs.size() == num_paths";
    }
    if (individually) {
        // The trim order may repeat a path: only the first place counts.
        if (auto fault = check_order(input.trim_order, num_paths, false, "trim_order.size() == num_paths")) {
            return fault;
        }
    }
    if (auto fault = check_order(input.path_progression_order, num_paths, true,
                                 "path_progression_order.size() == num_paths")) {
        return fault;
    }
    if (auto fault = check_thickness_graph(input.thickness_graph)) {
        return fault;
    }
    // Individually needs just one trim or more whenever there are paths, while Simultaneously
    // needs exactly one per path: three paths with one trim pass the first and fail the second.
    if (individually ? (num_paths > 0 && input.trims.empty()) : input.trims.size() != num_paths) {
        return individually ? "!trims.empty()" : "trims.size() == num_paths";
    }
    return std::nullopt;
}

}  // namespace renderer
