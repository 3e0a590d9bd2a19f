#include "PathPlacement.hpp"

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace {

template <typename Path>
void reverse_all(std::vector<Path>& paths, bool reverse) {
    if (!reverse) return;
    for (Path& path : paths) repeater::reverse_direction(path);
}

// Acquires every copy into its own list, copy 0 (or the single copy 1) first, and joins
// them with the last copy's paths in front. Stops with the refusal as soon as the copies read
// foresee more paths or vertices than the budget holds.
template <typename Path>
void acquire_copies(const PlacementRequest& request, const PathSource& source, std::vector<Path>& list,
                    std::vector<int32_t>& copies, std::optional<std::string>& refusal, PF_Err& err) {
    const auto select = [](std::vector<renderer::Path2>& paths_2d, std::vector<renderer::Path3>& paths_3d)
        -> std::vector<Path>& {
        if constexpr (std::is_same_v<Path, renderer::Path3>) {
            return paths_3d;
        } else {
            return paths_2d;
        }
    };
    const auto acquire = [&](A_long time, std::vector<Path>& into) {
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
    const auto foresee = [&] {
        const renderer::PathCounts last = renderer::count_paths(per_copy.back());
        so_far.paths += last.paths;
        so_far.vertices += last.vertices;
        refusal = renderer::copies_refusal(static_cast<uint64_t>(further) + 1, per_copy.size(), so_far, last,
                                           request.budget);
        return !refusal;
    };
    acquire(first.time, per_copy[0]);
    // Each copy read is foreseen once, before the next is read.
    for (int32_t j = 1; !err && foresee() && j <= further; ++j) {
        per_copy.emplace_back();
        acquire(repeater::copy_time(request.current_time, request.time_scale, j, request.interval), per_copy.back());
    }
    list.clear();
    copies.clear();
    if (refusal) {
        if (!err) err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        return;
    }
    for (size_t k = per_copy.size(); k-- > 0;) {
        const int32_t j = k == 0 ? first.copy_index : static_cast<int32_t>(k);
        copies.insert(copies.end(), per_copy[k].size(), j);
        std::move(per_copy[k].begin(), per_copy[k].end(), std::back_inserter(list));
    }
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
        acquire_copies(request, source, input.paths_3d, out.copies, out.refusal, err);
        repeater::apply_copy_transform(input.paths_3d, out.copies, placement);
        if (has_parent && !values.light_paths) {
            move_by_parent(request, source, layer_to_parent, input.paths_3d, out.copies, err);
        }
        out.dropped = repeater::drop_non_finite(input.paths_3d, out.copies);
    } else {
        acquire_copies(request, source, input.paths, out.copies, out.refusal, err);
        repeater::apply_copy_transform(input.paths, out.copies, placement);
        if (placement.s != 1.0 && !input.paths.empty()) {
            repeater::scale_paths_2d(input.paths, placement.s, glm::dvec2(placement.origin));
        }
        out.dropped = repeater::drop_non_finite(input.paths, out.copies);
    }
    input.path_progression_order = repeater::progression_order(out.copies);
    return out;
}
