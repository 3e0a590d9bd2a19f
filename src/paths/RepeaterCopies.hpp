// The repeater's copies of the frame's paths: their times, their transform, "Scene Scale",
// their widths and gradients, and the order in which progress runs over them. Pure
// functions of plain values; the pre-render command reads the values and acquires the
// paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "host_effect.h"
#include "records.hpp"

namespace repeater {

// current + trunc(time_scale × j × interval_sec), products in double. Times from copy
// indices and long intervals can leave the 32-bit range: the sum saturates at its ends,
// and an offset that is not a number counts as 0.
A_long copy_time(A_long current_time, A_u_long time_scale, int64_t j, double interval_sec);

// The time and copy index of the first acquisition: with the repeater on and a single
// copy, that copy is copy 1, one interval after the current time.
struct FirstCopy {
    A_long time;
    int32_t copy_index;
};
FirstCopy first_copy(A_long current_time, A_u_long time_scale, bool repeater_on, int32_t total_copies,
                     double interval_sec);

// How many copies after the first are acquired: copies − 1 with the repeater on and more
// than one copy, otherwise none.
int32_t further_copies(bool repeater_on, int32_t total_copies);

// Trim times of n paths trimmed simultaneously: current + trunc(i × offset_sec ×
// time_scale), each factor and product in single precision; saturating like copy_time.
std::vector<int32_t> simultaneous_trim_times(A_long current_time, size_t n, double offset_sec,
                                             A_u_long time_scale);

// The parameter values the placement reads (sliders as they are, angles in degrees).
struct PlacementValues {
    bool sphere = false;         // "Pen Shape" is the sphere
    bool light_paths = false;    // sphere with "Use Light Motion Paths"
    bool parent = false;         // a "Parent Layer" is chosen
    bool err_set = false;        // an earlier step failed: the layer centre is not read
    double ds = 1.0;             // downsampling, x numerator / denominator
    double scene_scale = 100.0;  // "Scene Scale", percent
    int32_t layer_width = 0, layer_height = 0;
    glm::dvec3 origin{0.0};       // "Origin X/Y/Z"
    glm::dvec3 position{0.0};     // "Position X/Y/Z", the step per copy
    glm::dvec3 rotation{0.0};     // "Rotation X/Y/Z", degrees per copy
    glm::dvec3 scale{100.0};      // "Scale X/Y/Z", percent per copy
};

// The repeater's widths: "Stroke Width", "Width %" and "Width +/-" as the sliders give them.
struct WidthValues {
    double stroke_width = 0.0;
    double percent = 100.0;
    double plus_minus = 0.0;
};

// The scales and points the copies are placed with, in path units.
struct Placement {
    double s = 1.0;            // scene scale factor, at least 0.0001
    double k = 1.0;            // width scale: stroke widths and dash lengths
    double q = 1.0;            // position scale
    glm::dvec2 m{0.0};         // layer centre in output pixels
    glm::dvec3 origin{0.0};    // o
    glm::dvec3 step{0.0};      // P
    glm::dvec3 rotation{0.0};  // degrees per copy
    glm::dvec3 scale{1.0};     // factors per copy
    bool moves = false;        // the copy transform is not the identity
};
Placement make_placement(const PlacementValues& values);

// R · S for copy j: R = Rz(j·rz) · Ry(j·ry) · Rx(j·rx), S = diag(sx^j, sy^j, sz^j).
glm::dmat3 copy_linear(const glm::dvec3& rotation_deg, const glm::dvec3& scale, int32_t j);

// R · S · (p − o) + o + j · P.
glm::dvec3 place_point(const glm::dmat3& rs, const Placement& placement, int32_t j, const glm::dvec3& p);

// Moves every path of copy 1 and up by its copy's transform (2D paths as points at z 0,
// keeping x and y). Nothing moves when the transform is the identity.
void apply_copy_transform(std::vector<renderer::Path2>& paths, const std::vector<int32_t>& copies,
                          const Placement& placement);
void apply_copy_transform(std::vector<renderer::Path3>& paths, const std::vector<int32_t>& copies,
                          const Placement& placement);

// "Scene Scale" for the 2D pens: s · (p − origin) + origin for every point and handle.
void scale_paths_2d(std::vector<renderer::Path2>& paths, double s, const glm::dvec2& origin);

// "Scene Scale" for the sphere pen: T(m) · diag(s, s, 1, 1) · T(−m) · to_screen.
glm::dmat4 scene_scaled(const glm::dmat4& to_screen, double s, const glm::dvec2& m);

// Moves every path of copy j by matrices[j] (x, y, z of M · (x, y, z, 1)).
void transform_paths(std::vector<renderer::Path3>& paths, const std::vector<int32_t>& copies,
                     const std::vector<glm::dmat4>& matrices);

// The path run the other way: vertices in reverse order, each one's handles exchanged.
void reverse_direction(renderer::Path2& path);
void reverse_direction(renderer::Path3& path);

// Removes every path `drop` picks (called with the path and its copy index), with its copy
// index, keeping the others in order; returns how many were removed.
template <typename Path, typename Drop>
size_t drop_paths_if(std::vector<Path>& paths, std::vector<int32_t>& copies, Drop drop) {
    size_t kept = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (drop(paths[i], copies[i])) continue;
        if (kept != i) {
            paths[kept] = std::move(paths[i]);
            copies[kept] = copies[i];
        }
        ++kept;
    }
    const size_t dropped = paths.size() - kept;
    paths.resize(kept);
    copies.resize(kept);
    return dropped;
}

// Removes every path holding a coordinate that is not finite (a scale raised to a high
// copy index overflows), with its copy index; returns how many were removed.
size_t drop_non_finite(std::vector<renderer::Path2>& paths, std::vector<int32_t>& copies);
size_t drop_non_finite(std::vector<renderer::Path3>& paths, std::vector<int32_t>& copies);

// The path indices stably sorted by ascending copy index.
std::vector<uint64_t> progression_order(const std::vector<int32_t>& copies);

// Stroke width of copy j: w0 = stroke_width × k for copy 0; for later copies
// max(0, (width_percent / 100)^j × w0 + j × width_plus_minus × k).
double copy_width(int32_t j, double stroke_width, double width_percent, double width_plus_minus, double k);

// One PathConfig per path: its copy's width, and its copy index as gradient index.
std::vector<PathConfig> path_configs(const std::vector<int32_t>& copies, double stroke_width, double width_percent,
                                     double width_plus_minus, double k);

}  // namespace repeater
