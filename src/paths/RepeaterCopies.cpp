/*
 * Computes what the repeater needs for each copy of the frame's paths: the time each copy is
 * acquired at, the placement applied to copies 1 and up, the scene-scale transforms, each copy's
 * stroke width and gradient index, and the order in which progress visits copies. Paths travel
 * with a parallel `copies` vector, where entry i is the copy index of path i. place_copies and
 * transform_paths stop at the shorter of the two, and drop_non_finite removes each dropped path's
 * index along with it. make_placement turns slider values into a Placement once;
 * apply_copy_transform, copy_linear and place_point then read it for each copy.
 */
#include "RepeaterCopies.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace repeater {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// current + offset, saturated to the 32-bit time range; offset is already whole.
A_long add_saturated(A_long current, double offset) {
    // A NaN would pass through clamp and make the cast undefined, so it counts as no offset;
    // infinities clamp to the ends.
    if (std::isnan(offset)) offset = 0.0;
    // Summing in double avoids 32-bit overflow: current 2,000,000,000 plus offset 500,000,000
    // gives 2.5e9, which the clamp brings down to 2,147,483,647.
    const double sum = static_cast<double>(current) + offset;
    constexpr double lo = std::numeric_limits<A_long>::min(), hi = std::numeric_limits<A_long>::max();
    return static_cast<A_long>(std::clamp(sum, lo, hi));
}

bool finite(const glm::dvec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(const glm::dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

template <typename Path>
bool path_finite(const Path& path) {
    // A path with no vertices counts as finite, since all_of is true on an empty range.
    return std::all_of(path.vertices.begin(), path.vertices.end(),
                       [](const auto& v) { return finite(v.point) && finite(v.in) && finite(v.out); });
}

template <typename Path>
size_t drop_non_finite_paths(std::vector<Path>& paths, std::vector<int32_t>& copies) {
    return drop_paths_if(paths, copies, [](const Path& path, int32_t) { return !path_finite(path); });
}

template <typename Path>
void reverse_path(Path& path) {
    std::reverse(path.vertices.begin(), path.vertices.end());
    // Swapping keeps the curve's shape: the handle that led into a vertex now leads out of it in
    // the new order.
    for (auto& v : path.vertices) std::swap(v.in, v.out);
}

}  // namespace

A_long copy_time(A_long current_time, A_u_long time_scale, int64_t j, double interval_sec) {
    // The product is formed in double before truncation: time_scale 600, j 3 and interval 0.25
    // give 450 ticks, and a negative j or interval gives an earlier time, truncated toward zero.
    const double offset = static_cast<double>(time_scale) * static_cast<double>(j) * interval_sec;
    return add_saturated(current_time, std::trunc(offset));
}

FirstCopy first_copy(A_long current_time, A_u_long time_scale, bool repeater_on, int32_t total_copies,
                     double interval_sec) {
    // A single copy is acquired as copy 1, one interval later; otherwise the first acquisition is
    // copy 0 at the current time.
    if (repeater_on && total_copies == 1) return {copy_time(current_time, time_scale, 1, interval_sec), 1};
    return {current_time, 0};
}

int32_t further_copies(bool repeater_on, int32_t total_copies) {
    // With 4 copies this gives 3 beyond the first; zero or negative totals give none.
    return repeater_on && total_copies > 1 ? total_copies - 1 : 0;
}

std::vector<int32_t> simultaneous_trim_times(A_long current_time, size_t n, double offset_sec,
                                             A_u_long time_scale) {
    std::vector<int32_t> times(n);
    // Factors are narrowed to float before multiplying, so results can differ from copy_time for
    // the same inputs; i 3, offset 0.5 and scale 24 give 36 ticks.
    const float offset = static_cast<float>(offset_sec), scale = static_cast<float>(time_scale);
    for (size_t i = 0; i < n; ++i) {
        const float product = static_cast<float>(i) * offset * scale;
        times[i] = add_saturated(current_time, std::trunc(static_cast<double>(product)));
    }
    return times;
}

Placement make_placement(const PlacementValues& v) {
    Placement p;
    // The floor keeps the factor positive: a slider of 0 or below becomes 0.0001, and 50 becomes
    // 0.5.
    p.s = std::max(0.0001, v.scene_scale / 100.0);
    // 2D pens scale widths by both scene scale and ds; the sphere pen uses ds alone, and not even
    // that with light paths or a parent layer.
    if (!v.sphere) {
        p.k = p.s * v.ds;
    } else {
        p.k = v.light_paths || v.parent ? 1.0 : v.ds;
    }
    // Position 100 with ds 0.5 steps 50 per copy; with light paths it steps 100.
    p.q = v.light_paths ? 1.0 : v.ds;
    // Example: ds 0.5 and a 1920 × 1080 layer give m = (480, 270). With err_set, m stays (0, 0).
    if (!v.err_set) p.m = {v.ds * v.layer_width / 2.0, v.ds * v.layer_height / 2.0};
    if (v.light_paths) {
        p.origin = v.origin;
    } else {
        // The origin is downsampled and shifted by the layer centre: ds 1, layer 1000 × 600 and
        // Origin (10, 0, 5) give (510, 300, 5).
        p.origin = {v.ds * v.origin.x + p.m.x, v.ds * v.origin.y + p.m.y, v.ds * v.origin.z};
    }
    p.step = p.q * v.position;
    p.rotation = v.rotation;
    // Percent to factor: Scale 50 becomes 0.5, which copy_linear raises to the power j.
    p.scale = v.scale / 100.0;
    // The comparisons are exact, and they use the raw sliders rather than the downsampled step.
    p.moves = v.rotation != glm::dvec3(0.0) || v.position != glm::dvec3(0.0) || v.scale != glm::dvec3(100.0);
    return p;
}

glm::dmat3 copy_linear(const glm::dvec3& rotation_deg, const glm::dvec3& scale, int32_t j) {
    const double jd = j;
    // Angles grow linearly with the copy index: 15° per copy turns copy 3 by 45°.
    const double ax = jd * rotation_deg.x * kDegreesToRadians, ay = jd * rotation_deg.y * kDegreesToRadians,
                 az = jd * rotation_deg.z * kDegreesToRadians;
    // glm matrices are built column by column.
    const glm::dmat3 rx({1, 0, 0}, {0, std::cos(ax), std::sin(ax)}, {0, -std::sin(ax), std::cos(ax)});
    const glm::dmat3 ry({std::cos(ay), 0, -std::sin(ay)}, {0, 1, 0}, {std::sin(ay), 0, std::cos(ay)});
    const glm::dmat3 rz({std::cos(az), std::sin(az), 0}, {-std::sin(az), std::cos(az), 0}, {0, 0, 1});
    // Scale compounds per copy: 0.5 gives copy 3 a factor of 0.125. A factor above 1 at a high j
    // can overflow to infinity.
    const glm::dmat3 s({std::pow(scale.x, jd), 0, 0}, {0, std::pow(scale.y, jd), 0}, {0, 0, std::pow(scale.z, jd)});
    // Applied to a point right to left: scale first, then rotation about X, then Y, then Z.
    return rz * ry * rx * s;
}

glm::dvec3 place_point(const glm::dmat3& rs, const Placement& placement, int32_t j, const glm::dvec3& p) {
    // Rotation and scale act about the origin, then copy j shifts by j steps: with rs the
    // identity, step (10, 0, 0) and j 2, a point moves by (20, 0, 0).
    return rs * (p - placement.origin) + placement.origin + static_cast<double>(j) * placement.step;
}

namespace {

// 2D paths are placed as points of the z = 0 plane.
void place_vertex(const glm::dmat3& rs, const Placement& placement, int32_t j, renderer::PathVertex2& v) {
    // Handles go through the same affine map as the point, translation included; the z that
    // rotation produces is dropped on narrowing.
    for (glm::dvec2* p : {&v.point, &v.in, &v.out}) {
        *p = glm::dvec2(place_point(rs, placement, j, glm::dvec3(*p, 0.0)));
    }
}

void place_vertex(const glm::dmat3& rs, const Placement& placement, int32_t j, renderer::PathVertex3& v) {
    for (glm::dvec3* p : {&v.point, &v.in, &v.out}) *p = place_point(rs, placement, j, *p);
}

template <typename PathT>
void place_copies(std::vector<PathT>& paths, const std::vector<int32_t>& copies, const Placement& placement) {
    if (!placement.moves) return;
    for (size_t i = 0; i < paths.size() && i < copies.size(); ++i) {
        const int32_t j = copies[i];
        // Copy 0 and negative indices stay where they are; the matrix is built once per path, not
        // per vertex.
        if (j < 1) continue;
        const glm::dmat3 rs = copy_linear(placement.rotation, placement.scale, j);
        for (auto& v : paths[i].vertices) place_vertex(rs, placement, j, v);
    }
}

}  // namespace

void apply_copy_transform(std::vector<renderer::Path2>& paths, const std::vector<int32_t>& copies,
                          const Placement& placement) {
    place_copies(paths, copies, placement);
}

void apply_copy_transform(std::vector<renderer::Path3>& paths, const std::vector<int32_t>& copies,
                          const Placement& placement) {
    place_copies(paths, copies, placement);
}

void scale_paths_2d(std::vector<renderer::Path2>& paths, double s, const glm::dvec2& origin) {
    for (auto& path : paths) {
        for (auto& v : path.vertices) {
            // Every path is scaled, whatever its copy: s 0.5 about origin (100, 100) moves (200,
            // 100) to (150, 100).
            for (glm::dvec2* p : {&v.point, &v.in, &v.out}) *p = s * (*p - origin) + origin;
        }
    }
}

glm::dmat4 scene_scaled(const glm::dmat4& to_screen, double s, const glm::dvec2& m) {
    glm::dmat4 to_centre(1.0), scale(1.0), back(1.0);
    // Column 3 holds the translation in glm, so these are T(−m) and T(m).
    to_centre[3] = glm::dvec4(-m.x, -m.y, 0.0, 1.0);
    back[3] = glm::dvec4(m.x, m.y, 0.0, 1.0);
    scale[0][0] = s;
    scale[1][1] = s;
    // Right to left: to screen, centre m to the origin, scale x and y by s, then back, so m stays
    // fixed and depth is untouched.
    return back * scale * to_centre * to_screen;
}

void transform_paths(std::vector<renderer::Path3>& paths, const std::vector<int32_t>& copies,
                     const std::vector<glm::dmat4>& matrices) {
    for (size_t i = 0; i < paths.size() && i < copies.size(); ++i) {
        const int32_t j = copies[i];
        // A copy with no matrix, negative or past the end, leaves its path unmoved.
        if (j < 0 || static_cast<size_t>(j) >= matrices.size()) continue;
        const glm::dmat4& m = matrices[j];
        for (auto& v : paths[i].vertices) {
            // w is not divided out: only the first three components are kept.
            for (glm::dvec3* p : {&v.point, &v.in, &v.out}) *p = glm::dvec3(m * glm::dvec4(*p, 1.0));
        }
    }
}

void reverse_direction(renderer::Path2& path) { reverse_path(path); }
void reverse_direction(renderer::Path3& path) { reverse_path(path); }

size_t drop_non_finite(std::vector<renderer::Path2>& paths, std::vector<int32_t>& copies) {
    return drop_non_finite_paths(paths, copies);
}
size_t drop_non_finite(std::vector<renderer::Path3>& paths, std::vector<int32_t>& copies) {
    return drop_non_finite_paths(paths, copies);
}

std::vector<uint64_t> progression_order(const std::vector<int32_t>& copies) {
    std::vector<uint64_t> order(copies.size());
    std::iota(order.begin(), order.end(), uint64_t{0});
    // The stable sort keeps paths of the same copy in input order: copies {2, 0, 2, 1} give order
    // {1, 3, 0, 2}.
    std::stable_sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) { return copies[a] < copies[b]; });
    return order;
}

double copy_width(int32_t j, double stroke_width, double width_percent, double width_plus_minus, double k) {
    const double w0 = stroke_width * k;
    // Copy 0 and negative indices keep the base width, with neither percent nor plus-minus
    // applied.
    if (j < 1) return w0;
    const double jd = j;
    // Example: width 10, k 1, Width % 50, +/- 2 and j 2 give 0.25 × 10 + 4 = 6.5.
    const double w = std::pow(width_percent / 100.0, jd) * w0 + jd * width_plus_minus * k;
    // Negative results and NaN both become 0, since NaN fails the comparison.
    return w > 0.0 ? w : 0.0;
}

std::vector<PathConfig> path_configs(const std::vector<int32_t>& copies, double stroke_width, double width_percent,
                                     double width_plus_minus, double k) {
    std::vector<PathConfig> configs;
    configs.reserve(copies.size());
    for (int32_t j : copies) {
        // A negative copy index gets gradient index 0.
        configs.push_back({copy_width(j, stroke_width, width_percent, width_plus_minus, k),
                           static_cast<uint32_t>(std::max(j, 0))});
    }
    return configs;
}

}  // namespace repeater
