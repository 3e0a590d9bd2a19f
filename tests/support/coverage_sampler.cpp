#include "coverage_sampler.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace coverage {
namespace {

double wedge(glm::dvec2 a, glm::dvec2 b) { return a.x * b.y - a.y * b.x; }

bool finite(glm::dvec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool finite(const Triangle& t) { return finite(t.a) && finite(t.b) && finite(t.c); }

// Depths saturate here; a test that needs more than this has another problem.
constexpr unsigned kMaxCountedDepth = 255;

// Parameters this far outside [0, 1] still count as inside the patch: the patches the pens make
// share their edges, and a sample exactly on one must not fall between two.
constexpr double kParameterSlack = 1e-9;

// The half-open range of sample indices whose centres can lie in [lo, hi] along one axis.
struct IndexRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};
IndexRange samples_between(double lo, double hi, double origin, double step, std::size_t count) {
    double first = std::ceil((lo - origin) / step - 0.5);
    double last = std::floor((hi - origin) / step - 0.5);
    first = std::max(first, 0.0);
    last = std::min(last, static_cast<double>(count) - 1.0);
    if (!(first <= last)) return {};
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last) + 1};
}

struct Box {
    glm::dvec2 min{std::numeric_limits<double>::infinity()};
    glm::dvec2 max{-std::numeric_limits<double>::infinity()};
    void take(glm::dvec2 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
};

// Calls visit(column, row, point) for every sample of the grid inside the box.
template <typename Visit>
void for_samples_in(const Box& box, const SampleGrid& grid, Visit&& visit) {
    IndexRange cols = samples_between(box.min.x, box.max.x, grid.origin.x, grid.step, grid.columns);
    IndexRange rows = samples_between(box.min.y, box.max.y, grid.origin.y, grid.step, grid.rows);
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
        for (std::size_t col = cols.begin; col < cols.end; ++col) visit(col, row, grid.sample(col, row));
    }
}

// Calls visit(column, row, point) for every sample of the grid inside the triangle, walking
// only each row's span across the triangle, so that the cost follows the triangle's area
// rather than its bounding box (long thin sweep triangles have large boxes).
template <typename Visit>
void for_samples_in_triangle(const Triangle& t, const SampleGrid& grid, Visit&& visit) {
    const double y_lo = std::min({t.a.y, t.b.y, t.c.y}), y_hi = std::max({t.a.y, t.b.y, t.c.y});
    const IndexRange rows = samples_between(y_lo, y_hi, grid.origin.y, grid.step, grid.rows);
    const std::array<std::pair<glm::dvec2, glm::dvec2>, 3> edges = {{{t.a, t.b}, {t.b, t.c}, {t.c, t.a}}};
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
        const double y = grid.sample(0, row).y;
        double x_lo = std::numeric_limits<double>::infinity(), x_hi = -x_lo;
        for (const auto& [p, q] : edges) {
            if (y < std::min(p.y, q.y) || y > std::max(p.y, q.y)) continue;
            if (p.y == q.y) {
                x_lo = std::min({x_lo, p.x, q.x});
                x_hi = std::max({x_hi, p.x, q.x});
                continue;
            }
            const double x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
            x_lo = std::min(x_lo, x);
            x_hi = std::max(x_hi, x);
        }
        if (!(x_lo <= x_hi)) continue;
        // The span only narrows the search; the exact test below decides, so a hair of slack
        // loses nothing to the rounding of the intersections.
        const double slack = 1e-9 * (std::abs(x_lo) + std::abs(x_hi) + grid.step);
        const IndexRange cols = samples_between(x_lo - slack, x_hi + slack, grid.origin.x, grid.step, grid.columns);
        for (std::size_t col = cols.begin; col < cols.end; ++col) {
            const glm::dvec2 p = grid.sample(col, row);
            if (contains(t, p)) visit(col, row, p);
        }
    }
}

Box box_of(const Triangle& t) {
    Box box;
    box.take(t.a);
    box.take(t.b);
    box.take(t.c);
    return box;
}

// A bilinear patch lies in the convex hull of its corners, so their box bounds it.
Box box_of(const Patch& p) {
    Box box;
    box.take(p.p00);
    box.take(p.p01);
    box.take(p.p10);
    box.take(p.p11);
    return box;
}

// Which side of the edge from → to the point lies on (positive: left). Evaluated from the same
// end whichever way the edge is walked, so that the two triangles sharing an edge get exactly
// opposite values and no sample on it is lost or counted twice through rounding.
double edge_side(glm::dvec2 from, glm::dvec2 to, glm::dvec2 p) {
    const bool swapped = to.x < from.x || (to.x == from.x && to.y < from.y);
    const glm::dvec2 o = swapped ? to : from;
    const glm::dvec2 e = swapped ? from : to;
    const double w = wedge(e - o, p - o);
    return swapped ? -w : w;
}

bool kept(const Triangle& t, Keep keep) {
    switch (keep) {
        case Keep::All: return true;
        case Keep::NegativeOnly: return cross(t) < 0.0;
        case Keep::PositiveOnly: return cross(t) > 0.0;
    }
    return true;
}

class DepthBuffer {
public:
    explicit DepthBuffer(const SampleGrid& grid) : columns_(grid.columns), depth_(grid.columns * grid.rows, 0) {}

    void add(std::size_t col, std::size_t row) {
        uint8_t& d = depth_[row * columns_ + col];
        if (d < kMaxCountedDepth) ++d;
    }

    Coverage summarise(double cell_area) const {
        Coverage out;
        for (uint8_t d : depth_) {
            if (d >= 1) ++out.covered_samples;
            if (d >= 2) ++out.overlapped_samples;
            out.max_depth = std::max<unsigned>(out.max_depth, d);
        }
        out.area = static_cast<double>(out.covered_samples) * cell_area;
        out.overlap_area = static_cast<double>(out.overlapped_samples) * cell_area;
        return out;
    }

private:
    std::size_t columns_;
    std::vector<uint8_t> depth_;
};

// Solves h = e·s + f·r + g·s·r for r first (from the cross product with e + g·r, which removes
// s), then s; returns (s, r) when both lie in [0, 1] and the point reproduces h.
std::optional<glm::dvec2> solve_bilinear(glm::dvec2 h, glm::dvec2 e, glm::dvec2 f, glm::dvec2 g) {
    const double k2 = wedge(g, f);
    const double k1 = wedge(e, f) + wedge(h, g);
    const double k0 = wedge(h, e);
    std::array<double, 2> roots{};
    std::size_t count = 0;
    if (k2 == 0.0) {
        if (k1 == 0.0) return std::nullopt;  // no unique r: the patch has no area here
        roots[count++] = -k0 / k1;
    } else {
        double disc = k1 * k1 - 4.0 * k2 * k0;
        if (disc < 0.0) {
            // Rounding can push a tangential root just below zero.
            if (disc < -1e-12 * k1 * k1) return std::nullopt;
            disc = 0.0;
        }
        // The numerically stable pair of roots.
        const double q = -0.5 * (k1 + std::copysign(std::sqrt(disc), k1));
        if (q == 0.0) {
            roots[count++] = 0.0;
        } else {
            roots[count++] = q / k2;
            roots[count++] = k0 / q;
        }
    }
    const double scale = std::max({glm::length(e), glm::length(f), glm::length(g), glm::length(h), 1e-300});
    for (std::size_t i = 0; i < count; ++i) {
        const double r = roots[i];
        if (!(r >= -kParameterSlack && r <= 1.0 + kParameterSlack)) continue;
        const glm::dvec2 d = e + g * r;
        const glm::dvec2 rest = h - f * r;
        const double dd = glm::dot(d, d);
        // Where the patch collapses to a point along s, any s reproduces that point.
        const double s = dd > 0.0 ? glm::dot(rest, d) / dd : 0.5;
        if (!(s >= -kParameterSlack && s <= 1.0 + kParameterSlack)) continue;
        const glm::dvec2 residual = e * s + f * r + g * (s * r) - h;
        if (glm::length(residual) <= 1e-9 * scale) return glm::dvec2(s, r);
    }
    return std::nullopt;
}

}  // namespace

double cross(const Triangle& t) { return wedge(t.b - t.a, t.c - t.a); }

Winding winding(const Triangle& t, double epsilon) {
    const double c = cross(t);
    if (c < -epsilon) return Winding::Negative;
    if (c > epsilon) return Winding::Positive;
    return Winding::Degenerate;
}

WindingCounts count_windings(std::span<const Triangle> triangles, double epsilon) {
    WindingCounts counts;
    for (const Triangle& t : triangles) {
        switch (winding(t, epsilon)) {
            case Winding::Negative: ++counts.negative; break;
            case Winding::Positive: ++counts.positive; break;
            case Winding::Degenerate: ++counts.degenerate; break;
        }
    }
    return counts;
}

double summed_area(std::span<const Triangle> triangles) {
    double sum = 0.0;
    for (const Triangle& t : triangles) sum += 0.5 * std::abs(cross(t));
    return sum;
}

bool contains(const Triangle& t, glm::dvec2 p) {
    const double c = cross(t);
    if (c == 0.0 || !std::isfinite(c)) return false;
    // Walk the corners so that the interior lies to the left of every edge.
    const std::array<glm::dvec2, 3> v = c > 0.0 ? std::array{t.a, t.b, t.c} : std::array{t.a, t.c, t.b};
    for (std::size_t i = 0; i < 3; ++i) {
        const glm::dvec2 from = v[i];
        const glm::dvec2 d = v[(i + 1) % 3] - from;
        const double w = edge_side(from, v[(i + 1) % 3], p);
        if (w > 0.0) continue;
        // A sample exactly on an edge belongs to one of the two triangles that share the edge
        // (they walk it in opposite directions), so a mesh counts it once.
        const bool owns_edge = d.y < 0.0 || (d.y == 0.0 && d.x > 0.0);
        if (w < 0.0 || !owns_edge) return false;
    }
    return true;
}

glm::dvec2 SampleGrid::sample(std::size_t column, std::size_t row) const {
    return origin + glm::dvec2(static_cast<double>(column) + 0.5, static_cast<double>(row) + 0.5) * step;
}

std::optional<SampleGrid> grid_over(glm::dvec2 min, glm::dvec2 max, double step) {
    if (!finite(min) || !finite(max) || !std::isfinite(step) || !(step > 0.0)) return std::nullopt;
    if (!(max.x >= min.x) || !(max.y >= min.y)) return std::nullopt;
    const double columns = std::ceil((max.x - min.x) / step);
    const double rows = std::ceil((max.y - min.y) / step);
    if (!(columns * rows <= static_cast<double>(kMaxGridSamples))) return std::nullopt;
    SampleGrid grid;
    grid.origin = min;
    grid.step = step;
    grid.columns = static_cast<std::size_t>(columns);
    grid.rows = static_cast<std::size_t>(rows);
    return grid;
}

std::optional<SampleGrid> grid_around(std::span<const Triangle> triangles, double step, double margin) {
    Box box;
    for (const Triangle& t : triangles) {
        if (!finite(t)) continue;
        Box b = box_of(t);
        box.take(b.min);
        box.take(b.max);
    }
    if (!finite(box.min)) return std::nullopt;
    return grid_over(box.min - margin, box.max + margin, step);
}

Coverage sample_coverage(std::span<const Triangle> triangles, const SampleGrid& grid, Keep keep) {
    DepthBuffer depth(grid);
    std::size_t skipped = 0;
    for (const Triangle& t : triangles) {
        if (!finite(t)) {
            ++skipped;
            continue;
        }
        if (!kept(t, keep)) continue;
        for_samples_in_triangle(t, grid, [&](std::size_t col, std::size_t row, glm::dvec2) { depth.add(col, row); });
    }
    Coverage out = depth.summarise(grid.cell_area());
    out.skipped_triangles = skipped;
    return out;
}

std::vector<bool> sample_mask(std::span<const Triangle> triangles, const SampleGrid& grid, Keep keep) {
    std::vector<bool> mask(grid.columns * grid.rows, false);
    for (const Triangle& t : triangles) {
        if (!finite(t) || !kept(t, keep)) continue;
        for_samples_in_triangle(t, grid,
                                [&](std::size_t col, std::size_t row, glm::dvec2) { mask[row * grid.columns + col] = true; });
    }
    return mask;
}

Patch Patch::plane() {
    Patch p;
    p.whole_plane = true;
    return p;
}

Patch Patch::from_terms(glm::dvec2 c0, glm::dvec2 c1, glm::dvec2 c2, glm::dvec2 c3) {
    Patch p;
    p.p00 = c0;
    p.p01 = c0 + c1;
    p.p10 = c0 + c2;
    p.p11 = c0 + c1 + c2 + c3;
    return p;
}

glm::dvec2 Patch::at(double u, double v) const {
    return p00 + (p10 - p00) * u + (p01 - p00) * v + (p00 - p01 + p11 - p10) * (u * v);
}

std::optional<glm::dvec2> inverse_bilinear(const Patch& patch, glm::dvec2 p) {
    const glm::dvec2 e = patch.p10 - patch.p00;
    const glm::dvec2 f = patch.p01 - patch.p00;
    const glm::dvec2 g = patch.p00 - patch.p01 + patch.p11 - patch.p10;
    const glm::dvec2 h = p - patch.p00;
    if (!finite(e) || !finite(f) || !finite(g) || !finite(h)) return std::nullopt;
    if (auto uv = solve_bilinear(h, e, f, g)) return uv;
    // Solving for u first succeeds where the patch degenerates along v instead.
    if (auto vu = solve_bilinear(h, f, e, g)) return glm::dvec2(vu->y, vu->x);
    return std::nullopt;
}

bool patch_contains(const Patch& patch, glm::dvec2 p) {
    return patch.whole_plane || inverse_bilinear(patch, p).has_value();
}

PatchCoverage sample_patch_coverage(std::span<const PatchTriangle> triangles, std::span<const Patch> patches,
                                    const SampleGrid& grid) {
    PatchCoverage out;
    DepthBuffer depth(grid);
    std::vector<std::vector<const Triangle*>> by_patch(patches.size());
    std::size_t skipped = 0;
    for (const PatchTriangle& pt : triangles) {
        if (pt.patch >= patches.size()) {
            ++out.bad_patch_indices;
            continue;
        }
        if (!finite(pt.triangle)) {
            ++skipped;
            continue;
        }
        const Patch& patch = patches[pt.patch];
        by_patch[pt.patch].push_back(&pt.triangle);
        for_samples_in_triangle(pt.triangle, grid, [&](std::size_t col, std::size_t row, glm::dvec2 p) {
            if (patch_contains(patch, p)) depth.add(col, row);
        });
    }
    out.drawn = depth.summarise(grid.cell_area());
    out.drawn.skipped_triangles = skipped;

    std::size_t uncovered = 0;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const Patch& patch = patches[i];
        if (by_patch[i].empty() || patch.whole_plane) continue;
        for_samples_in(box_of(patch), grid, [&](std::size_t, std::size_t, glm::dvec2 p) {
            if (!patch_contains(patch, p)) return;
            const bool covered = std::any_of(by_patch[i].begin(), by_patch[i].end(),
                                             [&](const Triangle* t) { return contains(*t, p); });
            if (!covered) ++uncovered;
        });
    }
    out.uncovered_patch_area = static_cast<double>(uncovered) * grid.cell_area();
    return out;
}

std::vector<bool> sample_patch_mask(std::span<const PatchTriangle> triangles, std::span<const Patch> patches,
                                    const SampleGrid& grid) {
    std::vector<bool> mask(grid.columns * grid.rows, false);
    for (const PatchTriangle& pt : triangles) {
        if (pt.patch >= patches.size() || !finite(pt.triangle)) continue;
        const Patch& patch = patches[pt.patch];
        for_samples_in_triangle(pt.triangle, grid, [&](std::size_t col, std::size_t row, glm::dvec2 p) {
            const std::size_t i = row * grid.columns + col;
            if (!mask[i] && patch_contains(patch, p)) mask[i] = true;
        });
    }
    return mask;
}

}  // namespace coverage
