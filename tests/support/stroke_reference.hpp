// The true stroke of a path of constant width, sampled exactly where the renderer samples a
// pixel (its centre moved by each of the sixteen jitter offsets), and the same samples taken of
// a pen's triangles, so that a test can compare what a pen draws with what it should draw.
//
// The true stroke is built here without the renderer's kernel: the path is cut into chords by
// de Casteljau subdivision until every chord lies within a thousandth of a pixel of its curve,
// and the stroke is, for the round pen, every point within the half-width of those chords; for
// the flat pen, the band swept by the normals (the chords' rectangles, closed between
// consecutive chords by the disc sector a smooth curve sweeps, which at a reversal is the whole
// disc), with exact butt, projecting or round caps and miter, bevel or round joins.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "records.hpp"

namespace stroke_reference {

enum class Pen { Round, Flat };

struct Scene {
    std::string name;
    std::vector<renderer::PathVertex2> vertices;  // a closed path repeats its first vertex last
    bool closed = false;
    double width = 1.0;  // full stroke width in pixels
    renderer::StrokeStyle style{renderer::LineCap::Round, 4.0, renderer::LineJoin::Round, 4.0};
    renderer::Tolerances tolerances{0.1, 0.01};
};

// Whole pixels [x0, x0 + columns) × [y0, y0 + rows).
struct Frame {
    int x0 = 0;
    int y0 = 0;
    int columns = 0;
    int rows = 0;
};

// The pixels around the stroke, with two pixels to spare on every side.
Frame frame_around(const Scene& scene);

// Per pixel (row after row), the fraction of its sixteen jittered samples inside the stroke.
std::vector<double> reference_coverage(const Scene& scene, Pen pen, const Frame& frame);

// The same fractions for what the pen draws: the scene's path made into pieces as the trimmer
// makes an untrimmed path, each drawn by the pen with a constant profile; the round pen's
// triangles culled as its pipeline culls them, the flat pen's clipped to their patches.
std::vector<double> pen_coverage(const Scene& scene, Pen pen, const Frame& frame);

struct Comparison {
    double reference_area = 0.0;  // pixels
    double pen_area = 0.0;
    double area_difference = 0.0;  // (pen − reference) / reference
    // Largest shortfall of a pixel the stroke covers whole, and largest excess of a pixel it
    // misses whole: the error beyond the anti-aliasing of the edges.
    double worst_shortfall = 0.0;
    double worst_excess = 0.0;
    // Where they are: pixel indices (row after row), then, from compare_scene, pixel x and y.
    std::size_t shortfall_at = 0;
    std::size_t excess_at = 0;
    glm::ivec2 shortfall_pixel{0};
    glm::ivec2 excess_pixel{0};
};

Comparison compare(const std::vector<double>& pen, const std::vector<double>& reference);

// Both coverages of the scene and their comparison.
Comparison compare_scene(const Scene& scene, Pen pen);

}  // namespace stroke_reference
