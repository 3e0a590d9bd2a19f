// CPU stand-in for the rasteriser, used by tests to measure what a list of triangles covers.
//
// It knows nothing of the pens' records: callers hand it triangles as three points, and
// optionally the bilinear patches the triangles are clipped to (the flat pen's model), so that
// one measurement serves every pen. Coverage is counted on a regular grid of sample points (one
// at the centre of each square cell), which is what a GPU does at a much coarser step; areas are
// therefore exact up to the grid step times the covered outline's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

namespace coverage {

struct Triangle {
    glm::dvec2 a{0.0};
    glm::dvec2 b{0.0};
    glm::dvec2 c{0.0};
};

// (b − a) × (c − a): twice the signed area. Negative is counter-clockwise as seen in an image
// whose y axis grows downwards, the front face of the round pen's pipeline.
double cross(const Triangle& t);

enum class Winding { Negative, Positive, Degenerate };

// A triangle whose |cross| is at most `epsilon` counts as degenerate.
Winding winding(const Triangle& t, double epsilon = 0.0);

struct WindingCounts {
    std::size_t negative = 0;
    std::size_t positive = 0;
    std::size_t degenerate = 0;
};
WindingCounts count_windings(std::span<const Triangle> triangles, double epsilon = 0.0);

// Exact sum of the triangles' unsigned areas: overlaps are counted once per triangle.
double summed_area(std::span<const Triangle> triangles);

// Point-in-triangle test for either winding, false for a degenerate triangle. A point on an edge
// shared by two triangles of one mesh belongs to exactly one of them.
bool contains(const Triangle& t, glm::dvec2 p);

// Which triangles take part, as face culling would choose them.
enum class Keep { All, NegativeOnly, PositiveOnly };

// Samples at origin + (i + 1/2, j + 1/2)·step for 0 ≤ i < columns, 0 ≤ j < rows.
struct SampleGrid {
    glm::dvec2 origin{0.0};
    double step = 1.0;
    std::size_t columns = 0;
    std::size_t rows = 0;

    glm::dvec2 sample(std::size_t column, std::size_t row) const;
    double cell_area() const { return step * step; }
};

// A grid guards the tests' own memory and time: beyond this many samples none is made.
inline constexpr std::size_t kMaxGridSamples = std::size_t{1} << 26;

// Grid over the rectangle [min, max]; empty when the rectangle or the step is not finite and
// positive, or when it would exceed kMaxGridSamples.
std::optional<SampleGrid> grid_over(glm::dvec2 min, glm::dvec2 max, double step);

// Grid over the triangles' bounding box grown by `margin`.
std::optional<SampleGrid> grid_around(std::span<const Triangle> triangles, double step, double margin = 1.0);

struct Coverage {
    double area = 0.0;          // covered at least once (the union)
    double overlap_area = 0.0;  // covered at least twice
    std::size_t covered_samples = 0;
    std::size_t overlapped_samples = 0;
    unsigned max_depth = 0;            // most triangles over one sample
    std::size_t skipped_triangles = 0;  // with a non-finite corner
};

Coverage sample_coverage(std::span<const Triangle> triangles, const SampleGrid& grid, Keep keep = Keep::All);

// Per sample (row after row), whether a kept triangle covers it.
std::vector<bool> sample_mask(std::span<const Triangle> triangles, const SampleGrid& grid, Keep keep = Keep::All);

// P(u, v) = p00 + (p10 − p00)·u + (p01 − p00)·v + (p00 − p01 + p11 − p10)·u·v, u along the
// stroke, v across it. A whole-plane patch contains every point.
struct Patch {
    glm::dvec2 p00{0.0};
    glm::dvec2 p01{0.0};
    glm::dvec2 p10{0.0};
    glm::dvec2 p11{0.0};
    bool whole_plane = false;

    static Patch plane();
    // From the power-basis terms c0 = p00, c1 = p01 − p00, c2 = p10 − p00,
    // c3 = p00 − p01 + p11 − p10.
    static Patch from_terms(glm::dvec2 c0, glm::dvec2 c1, glm::dvec2 c2, glm::dvec2 c3);

    glm::dvec2 at(double u, double v) const;
};

// Some (u, v) in [0, 1]² (within a hair) with P(u, v) = p, if there is one.
std::optional<glm::dvec2> inverse_bilinear(const Patch& patch, glm::dvec2 p);

bool patch_contains(const Patch& patch, glm::dvec2 p);

struct PatchTriangle {
    Triangle triangle;
    std::size_t patch = 0;  // index into the patch list
};

struct PatchCoverage {
    Coverage drawn;                     // samples inside a triangle and inside the patch it names
    double uncovered_patch_area = 0.0;  // inside a named patch but in none of its triangles
    std::size_t bad_patch_indices = 0;  // triangles naming a patch that does not exist
};

// Whole-plane patches are not checked for uncovered area (they have no extent).
PatchCoverage sample_patch_coverage(std::span<const PatchTriangle> triangles, std::span<const Patch> patches,
                                    const SampleGrid& grid);

// Per sample (row after row), whether it lies inside a triangle and inside the patch that
// triangle names.
std::vector<bool> sample_patch_mask(std::span<const PatchTriangle> triangles, std::span<const Patch> patches,
                                    const SampleGrid& grid);

}  // namespace coverage
