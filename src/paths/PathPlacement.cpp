#include "PathPlacement.hpp"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "least_geometry.hpp"

namespace {

template <typename Path>
void reverse_all(std::vector<Path>& paths, bool reverse) {
    if (!reverse) return;
    for (Path& path : paths) repeater::reverse_direction(path);
}

// Copy j's stroke width, as path_configs will give it.
double width_of(const PlacementRequest& request, const repeater::Placement& placement, int32_t j) {
    const repeater::WidthValues& w = request.widths;
    return repeater::copy_width(j, w.stroke_width, w.percent, w.plus_minus, placement.k);
}

// A copy too wide for the frame is left out before it is read: nothing of it could be drawn.
bool too_wide(const PlacementRequest& request, const repeater::Placement& placement, int32_t j) {
    return j >= 1 && !repeater::width_held(width_of(request, placement, j));
}

// Acquires every copy into its own list, copy 0 (or the single copy 1) first, and joins
// them with the last copy's paths in front. Stops with the refusal as soon as the copies read
// foresee more paths or vertices than the budget holds.
template <typename Path>
void acquire_copies(const PlacementRequest& request, const repeater::Placement& placement, const PathSource& source,
                    std::vector<Path>& list, std::vector<int32_t>& copies, PlacedPaths& out, PF_Err& err) {
    std::optional<std::string>& refusal = out.refusal;
    const auto select = [](std::vector<renderer::Path2>& paths_2d, std::vector<renderer::Path3>& paths_3d)
        -> std::vector<Path>& {
        if constexpr (std::is_same_v<Path, renderer::Path3>) {
            return paths_3d;
        } else {
            return paths_2d;
        }
    };
    const auto acquire = [&](int32_t j, A_long time, std::vector<Path>& into) {
        if (too_wide(request, placement, j)) {
            out.left_out.indices.push_back(j);
            out.left_out.width = true;
            return;
        }
        std::vector<renderer::Path2> paths_2d;
        std::vector<renderer::Path3> paths_3d;
        if (!err && source.acquire) err = source.acquire(time, paths_2d, paths_3d);
        into = std::move(select(paths_2d, paths_3d));
        reverse_all(into, request.reverse_path_direction);
    };

    const repeater::FirstCopy first = repeater::first_copy(request.current_time, request.time_scale,
                                                           request.repeater_on, request.total_copies,
                                                           request.interval);
    const int32_t further = repeater::further_copies(request.repeater_on, request.total_copies);
    // Grown one copy at a time: a copy that is not acquired adds nothing, not even room.
    std::vector<std::vector<Path>> per_copy(1);
    renderer::PathCounts so_far;
    renderer::LeastCounts least;
    const uint64_t copies_in_all = static_cast<uint64_t>(further) + 1;
    // The least geometry is counted from the first copy on once the vertices foreseen could
    // make more than the budget holds, in a frame that draws its paths whole.
    std::optional<bool> least_counted;
    const auto least_of = [&](const std::vector<Path>& paths) {
        if constexpr (std::is_same_v<Path, renderer::Path3>) {
            return renderer::least_paths_geometry(paths);
        } else {
            return renderer::least_paths_geometry(paths, request.pen);
        }
    };
    const auto add = [](renderer::GeometryBudget& sum, const renderer::GeometryBudget& more) {
        sum.vertices += more.vertices;
        sum.indices += more.indices;
        sum.patches += more.patches;
        sum.bytes += more.bytes;
    };
    // Only the copies sure to be drawn count: past the pieces cap the later copies are left out.
    uint64_t drawn_paths = 0;
    const auto surely_drawn = [&](uint64_t paths) { return least.pieces_per_path * paths <= request.budget.pieces; };
    const auto foresee = [&] {
        const renderer::PathCounts last = renderer::count_paths(per_copy.back());
        so_far.paths += last.paths;
        so_far.vertices += last.vertices;
        const uint64_t to_come = copies_in_all - std::min<uint64_t>(copies_in_all, per_copy.size());
        if (!least_counted && renderer::least_may_pass(so_far.vertices + last.vertices * to_come,
                                                       request.budget.geometry)) {
            least.pieces_per_path = request.pieces_per_path ? request.pieces_per_path() : 0;
            least_counted = least.pieces_per_path > 0;
            if (*least_counted) {
                for (size_t k = 0; k + 1 < per_copy.size(); ++k) {
                    if (surely_drawn(drawn_paths += per_copy[k].size())) add(least.so_far, least_of(per_copy[k]));
                }
            }
        }
        if (least_counted.value_or(false)) {
            least.last = least_of(per_copy.back());
            if (surely_drawn(drawn_paths += per_copy.back().size())) add(least.so_far, least.last);
        }
        refusal = renderer::copies_refusal(copies_in_all, per_copy.size(), so_far, last, request.budget,
                                           least_counted.value_or(false) ? &least : nullptr);
        return !refusal;
    };
    acquire(first.copy_index, first.time, per_copy[0]);
    // Each copy read is foreseen once, before the next is read.
    for (int32_t j = 1; !err && foresee() && j <= further; ++j) {
        per_copy.emplace_back();
        acquire(j, repeater::copy_time(request.current_time, request.time_scale, j, request.interval), per_copy.back());
    }
    list.clear();
    copies.clear();
    if (refusal) {
        if (!err) err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        out.left_out.indices.clear();
        return;
    }
    for (size_t k = per_copy.size(); k-- > 0;) {
        const int32_t j = k == 0 ? first.copy_index : static_cast<int32_t>(k);
        copies.insert(copies.end(), per_copy[k].size(), j);
        std::move(per_copy[k].begin(), per_copy[k].end(), std::back_inserter(list));
    }
}

// Leaves out every copy after the original whose placed paths a frame cannot hold (and, so
// that no path is drawn without its copy, all its paths), then the original's paths whose
// coordinates are not finite. Returns how many paths went.
template <typename Path>
size_t leave_out(const PlacementRequest& request, const repeater::Placement& placement, std::vector<Path>& paths,
                 std::vector<int32_t>& copies, repeater::LeftOutCopies& left_out) {
    // The list holds each copy's paths together: a width is worked out once a copy.
    std::vector<int32_t> out_copies;
    std::optional<int32_t> copy;
    bool copy_out = false;
    double width = 0.0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const int32_t j = copies[i];
        if (j < 1) continue;
        if (copy != j) {
            copy = j;
            copy_out = false;
            width = width_of(request, placement, j);
        }
        if (!copy_out && !repeater::path_held(paths[i], width)) {
            copy_out = true;
            out_copies.push_back(j);
        }
    }
    std::vector<char> is_out;
    for (int32_t j : out_copies) {
        if (static_cast<size_t>(j) >= is_out.size()) is_out.resize(static_cast<size_t>(j) + 1, 0);
        is_out[static_cast<size_t>(j)] = 1;
    }
    const auto left = [&](int32_t j) { return j >= 1 && static_cast<size_t>(j) < is_out.size() && is_out[j]; };
    const size_t dropped = repeater::drop_paths_if(paths, copies, [&](const Path&, int32_t j) { return left(j); });
    if (!out_copies.empty()) left_out.reach = true;
    left_out.indices.insert(left_out.indices.end(), out_copies.begin(), out_copies.end());
    std::sort(left_out.indices.begin(), left_out.indices.end());
    left_out.original_paths = repeater::drop_non_finite(paths, copies);
    return dropped + left_out.original_paths;
}

// The parent layer's transform at each copy's time, then the paths of each copy moved by it.
void move_by_parent(const PlacementRequest& request, const PathSource& source, const glm::dmat4& layer_to_parent,
                    std::vector<renderer::Path3>& paths, const std::vector<int32_t>& copies, PF_Err& err) {
    const int32_t largest = copies.empty() ? 0 : *std::max_element(copies.begin(), copies.end());
    const size_t n = static_cast<size_t>(std::max(largest, 0)) + 1;
    const double interval = request.repeater_on ? request.interval : 0.0;
    std::vector<glm::dmat4> matrices(n);
    for (size_t j = 0; j < n; ++j) {
        glm::dmat4 parent_to_world(0.0);
        if (!err && source.parent_to_world) {
            const A_long t = repeater::copy_time(request.current_time, request.time_scale,
                                                 static_cast<int64_t>(j), interval);
            err = source.parent_to_world(t, parent_to_world);
        }
        matrices[j] = parent_to_world * layer_to_parent;
    }
    repeater::transform_paths(paths, copies, matrices);
    if (source.mix_in) source.mix_in(matrices.data(), matrices.size() * sizeof(glm::dmat4));
}

}  // namespace

PlacedPaths place_paths(const PlacementRequest& request, const PathSource& source, renderer::PreRenderInput& input,
                        PF_Err& err) {
    static_assert(sizeof(glm::dmat4) == 128, "the frame identity mixes in 16 doubles per matrix");
    PlacedPaths out;
    repeater::PlacementValues values = request.values;
    values.err_set = err != PF_Err_NONE;
    const bool sphere = values.sphere;

    input.path_to_screen = glm::dmat4(0.0);
    glm::dmat4 layer_to_parent(1.0);
    bool has_parent = false;
    if (sphere) {
        glm::dmat4 layer_to_screen(0.0), world_to_screen(0.0);
        if (!err && source.to_screen) err = source.to_screen(layer_to_screen, world_to_screen, has_parent, layer_to_parent);
        input.path_to_screen = has_parent || values.light_paths ? world_to_screen : layer_to_screen;
    }
    values.parent = has_parent;
    out.placement = repeater::make_placement(values);
    const repeater::Placement& placement = out.placement;
    if (sphere) input.path_to_screen = repeater::scene_scaled(input.path_to_screen, placement.s, placement.m);
    if (source.mix_in) source.mix_in(&input.path_to_screen, sizeof input.path_to_screen);

    if (sphere) {
        acquire_copies(request, placement, source, input.paths_3d, out.copies, out, err);
        repeater::apply_copy_transform(input.paths_3d, out.copies, placement);
        if (has_parent && !values.light_paths) {
            move_by_parent(request, source, layer_to_parent, input.paths_3d, out.copies, err);
        }
        out.dropped = leave_out(request, placement, input.paths_3d, out.copies, out.left_out);
    } else {
        acquire_copies(request, placement, source, input.paths, out.copies, out, err);
        repeater::apply_copy_transform(input.paths, out.copies, placement);
        if (placement.s != 1.0 && !input.paths.empty()) {
            repeater::scale_paths_2d(input.paths, placement.s, glm::dvec2(placement.origin));
        }
        out.dropped = leave_out(request, placement, input.paths, out.copies, out.left_out);
    }
    input.path_progression_order = repeater::progression_order(out.copies);
    out.left_out.copies = request.repeater_on ? request.total_copies : 1;
    return out;
}
