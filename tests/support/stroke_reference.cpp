#include "stroke_reference.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "coverage_sampler.hpp"
#include "flat_pen_output.hpp"
#include "flat_pen.hpp"
#include "round_pen.hpp"
#include "trim_paths.hpp"
#include "wgpu_context.hpp"

namespace stroke_reference {
namespace {

using glm::dvec2;
using renderer::LineCap;
using renderer::LineJoin;
using renderer::PathVertex2;

constexpr std::size_t kSamples = renderer::SAMPLE_COUNT;

// Chords lie within this distance of their curve: far below what one of sixteen samples resolves.
constexpr double kChordTolerance = 1e-3;
constexpr int kMaxSubdivision = 40;

double wedge(dvec2 a, dvec2 b) { return a.x * b.y - a.y * b.x; }
dvec2 perp(dvec2 v) { return {-v.y, v.x}; }

double distance_to_segment(dvec2 p, dvec2 a, dvec2 b) {
    const dvec2 ab = b - a;
    const double len2 = glm::dot(ab, ab);
    const double u = len2 > 0.0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    return glm::length(p - (a + u * ab));
}

// Appends the end points of chords within kChordTolerance of the cubic (its start excluded).
// The curve lies in its control points' hull, so control points that close to the chord keep
// the whole piece that close, overshoots beyond the chord's ends included.
void subdivide(dvec2 p0, dvec2 p1, dvec2 p2, dvec2 p3, int depth, std::vector<dvec2>& out) {
    if (depth >= kMaxSubdivision ||
        (distance_to_segment(p1, p0, p3) <= kChordTolerance && distance_to_segment(p2, p0, p3) <= kChordTolerance)) {
        out.push_back(p3);
        return;
    }
    const dvec2 q0 = (p0 + p1) * 0.5, q1 = (p1 + p2) * 0.5, q2 = (p2 + p3) * 0.5;
    const dvec2 r0 = (q0 + q1) * 0.5, r1 = (q1 + q2) * 0.5, s = (r0 + r1) * 0.5;
    subdivide(p0, q0, r0, s, depth + 1, out);
    subdivide(s, r1, q2, p3, depth + 1, out);
}

// The path as chords of non-zero length; `vertex` marks the points that are the path's own
// vertices (where joins go) rather than points inside a segment.
struct Chords {
    std::vector<dvec2> points;
    std::vector<bool> vertex;
};

Chords chords_of(const std::vector<PathVertex2>& path) {
    Chords c;
    if (path.empty()) return c;
    c.points.push_back(path[0].point);
    c.vertex.push_back(true);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        std::vector<dvec2> pts;
        subdivide(path[i].point, path[i].out, path[i + 1].in, path[i + 1].point, 0, pts);
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const bool is_vertex = k + 1 == pts.size();
            if (pts[k] == c.points.back()) {
                if (is_vertex) c.vertex.back() = true;  // a zero-length step: the corner stays one
                continue;
            }
            c.points.push_back(pts[k]);
            c.vertex.push_back(is_vertex);
        }
    }
    return c;
}

// One piece of the true stroke: its box and its inside test.
struct Shape {
    dvec2 min{0.0};
    dvec2 max{0.0};
    std::function<bool(dvec2)> inside;
};

Shape capsule(dvec2 a, dvec2 b, double w) {
    return {glm::min(a, b) - w, glm::max(a, b) + w, [a, b, w](dvec2 p) { return distance_to_segment(p, a, b) <= w; }};
}

// The rectangle from a along the unit direction d for `length`, `w` to either side.
Shape band(dvec2 a, dvec2 d, double length, double w) {
    const dvec2 b = a + d * length, n = perp(d) * w;
    const dvec2 lo = glm::min(glm::min(a + n, a - n), glm::min(b + n, b - n));
    const dvec2 hi = glm::max(glm::max(a + n, a - n), glm::max(b + n, b - n));
    return {lo, hi, [a, d, length, w](dvec2 p) {
                const double along = glm::dot(p - a, d);
                return along >= 0.0 && along <= length && std::abs(wedge(d, p - a)) <= w;
            }};
}

// What the normal segment through v sweeps as it turns from the end normal of the chord
// arriving along d_in to the start normal of the chord leaving along d_out, the short way: two
// opposite sectors of the disc around v. At a reversal the segment turns half a turn and sweeps
// the whole disc.
Shape sector(dvec2 v, dvec2 d_in, dvec2 d_out, double w) {
    const double turn = wedge(d_in, d_out);
    const bool reversal = glm::dot(d_in, d_out) < 0.0 && std::abs(turn) < 1e-9;
    return {v - w, v + w, [v, d_in, d_out, w, turn, reversal](dvec2 p) {
                const dvec2 q = p - v;
                if (glm::dot(q, q) > w * w) return false;
                if (reversal) return true;
                if (turn == 0.0) return false;  // no turn: the chords' rectangles meet exactly
                // q lies between the two normals (or between their opposites).
                const double a = wedge(perp(d_in), q) * turn, b = wedge(q, perp(d_out)) * turn;
                return (a >= 0.0 && b >= 0.0) || (a <= 0.0 && b <= 0.0);
            }};
}

// The part of the disc around v on the side the unit vector d points to.
Shape half_disc(dvec2 v, dvec2 d, double w) {
    return {v - w, v + w, [v, d, w](dvec2 p) { return glm::dot(p - v, p - v) <= w * w && glm::dot(p - v, d) >= 0.0; }};
}

// The sector of the disc around v from the unit vector a to the unit vector b, the short way.
Shape outer_sector(dvec2 v, dvec2 a, dvec2 b, double w) {
    const double turn = wedge(a, b);
    return {v - w, v + w, [v, a, b, w, turn](dvec2 p) {
                const dvec2 q = p - v;
                return glm::dot(q, q) <= w * w && wedge(a, q) * turn >= 0.0 && wedge(q, b) * turn >= 0.0;
            }};
}

// A convex polygon of either orientation.
template <std::size_t N>
Shape polygon(std::array<dvec2, N> q) {
    dvec2 lo = q[0], hi = q[0];
    for (dvec2 v : q) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    return {lo, hi, [q](dvec2 p) {
                bool neg = false, pos = false;
                for (std::size_t i = 0; i < N; ++i) {
                    const double s = wedge(q[(i + 1) % N] - q[i], p - q[i]);
                    neg = neg || s < 0.0;
                    pos = pos || s > 0.0;
                }
                return !(neg && pos);
            }};
}

// The flat pen's corner at v between the chords along d_in and d_out.
void add_join(dvec2 v, dvec2 d_in, dvec2 d_out, double w, const renderer::StrokeStyle& style,
              std::vector<Shape>& shapes) {
    const dvec2 n_in = perp(d_in), n_out = perp(d_out);
    // The bevel: the normals at the corner turn from one chord's to the other's on both sides.
    shapes.push_back(polygon<3>({v, v + w * n_in, v + w * n_out}));
    shapes.push_back(polygon<3>({v, v - w * n_in, v - w * n_out}));
    const double side = wedge(d_out, d_in) >= 0.0 ? 1.0 : -1.0;  // the outer side's normal sign
    if (style.join == LineJoin::Round) {
        // The arc between the two outer edges; where the stroke turns right back, the half
        // circle beyond the corner.
        if (glm::dot(d_in, d_out) < 0.0 && std::abs(wedge(d_in, d_out)) < 1e-9) {
            shapes.push_back(half_disc(v, d_in, w));
        } else {
            shapes.push_back(outer_sector(v, side * n_in, side * n_out, w));
        }
    } else if (style.join == LineJoin::Miter) {
        const double c = glm::dot(n_in, n_out);
        if (c > -1.0) {
            const dvec2 tip = v + side * w * (n_in + n_out) / (1.0 + c);
            if (glm::length(tip - v) <= style.join_limit * w) {
                shapes.push_back(polygon<4>({v, v + side * w * n_in, tip, v + side * w * n_out}));
            }
        }
    }
}

// The flat pen's end at e, the stroke leaving it along the unit direction d.
void add_cap(dvec2 e, dvec2 d, double w, LineCap cap, std::vector<Shape>& shapes) {
    if (cap == LineCap::Round) shapes.push_back(half_disc(e, d, w));
    if (cap == LineCap::Projecting) shapes.push_back(band(e, d, w, w));
}

std::vector<Shape> true_stroke(const Scene& scene, Pen pen) {
    const Chords c = chords_of(scene.vertices);
    const double w = scene.width * 0.5;
    std::vector<Shape> shapes;
    const std::size_t n = c.points.size();
    if (n < 2) return shapes;  // a path without length is no stroke (the trimmer drops it)
    auto dir = [&](std::size_t i) { return glm::normalize(c.points[i + 1] - c.points[i]); };
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (pen == Pen::Round) {
            shapes.push_back(capsule(c.points[i], c.points[i + 1], w));
        } else {
            shapes.push_back(band(c.points[i], dir(i), glm::length(c.points[i + 1] - c.points[i]), w));
        }
    }
    if (pen == Pen::Round) return shapes;

    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (c.vertex[i]) {
            add_join(c.points[i], dir(i - 1), dir(i), w, scene.style, shapes);
        } else {
            shapes.push_back(sector(c.points[i], dir(i - 1), dir(i), w));
        }
    }
    if (scene.closed) {
        add_join(c.points[0], dir(n - 2), dir(0), w, scene.style, shapes);
    } else {
        add_cap(c.points[0], -dir(0), w, scene.style.cap, shapes);
        add_cap(c.points[n - 1], dir(n - 2), w, scene.style.cap, shapes);
    }
    return shapes;
}

dvec2 offset(std::size_t k) {
    return {static_cast<double>(renderer::SAMPLE_OFFSETS[k][0]), static_cast<double>(renderer::SAMPLE_OFFSETS[k][1])};
}

// The samples of jitter offset k over the frame: pixel (x, y) samples x + 0.5 − offset.
coverage::SampleGrid grid_of(const Frame& f, std::size_t k) {
    coverage::SampleGrid g;
    g.origin = dvec2(f.x0, f.y0) - offset(k);
    g.step = 1.0;
    g.columns = static_cast<std::size_t>(f.columns);
    g.rows = static_cast<std::size_t>(f.rows);
    return g;
}

// Per pixel, the fraction of the sixteen masks that cover it.
std::vector<double> average(const std::array<std::vector<bool>, kSamples>& masks, const Frame& f) {
    std::vector<double> out(static_cast<std::size_t>(f.columns) * f.rows, 0.0);
    for (const auto& mask : masks) {
        for (std::size_t i = 0; i < out.size() && i < mask.size(); ++i) out[i] += mask[i] ? 1.0 / kSamples : 0.0;
    }
    return out;
}

std::vector<renderer::TrimmedPath2> pieces_of(const Scene& scene) {
    renderer::Path2 path{scene.vertices, !scene.closed};
    return renderer::trim_paths({path}, {renderer::Trim{0.0, 1.0, 0.0}}, renderer::TrimMultiplePaths::Simultaneously,
                                {0}, {0}, std::nullopt, renderer::Scope::IndividualPaths,
                                renderer::Scope::IndividualPaths);
}

std::vector<PathVertex2> constant_profile(double half_width) {
    const PathVertex2 a{{0, half_width}, {0, half_width}, {0, half_width}};
    const PathVertex2 b{{1, half_width}, {1, half_width}, {1, half_width}};
    return {a, b};
}

}  // namespace

Frame frame_around(const Scene& scene) {
    dvec2 lo(std::numeric_limits<double>::infinity()), hi(-std::numeric_limits<double>::infinity());
    for (const PathVertex2& v : scene.vertices) {
        for (dvec2 p : {v.point, v.in, v.out}) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    // A miter may reach join_limit half-widths out, a projecting cap √2 of one.
    const double reach = scene.width * 0.5 * std::max({2.0, scene.style.join_limit, scene.style.cap_limit}) + 2.0;
    Frame f;
    f.x0 = static_cast<int>(std::floor(lo.x - reach));
    f.y0 = static_cast<int>(std::floor(lo.y - reach));
    f.columns = static_cast<int>(std::ceil(hi.x + reach)) - f.x0;
    f.rows = static_cast<int>(std::ceil(hi.y + reach)) - f.y0;
    return f;
}

std::vector<double> reference_coverage(const Scene& scene, Pen pen, const Frame& frame) {
    const std::vector<Shape> shapes = true_stroke(scene, pen);
    std::array<std::vector<bool>, kSamples> masks;
    for (std::size_t k = 0; k < kSamples; ++k) {
        const coverage::SampleGrid g = grid_of(frame, k);
        std::vector<bool>& mask = masks[k];
        mask.assign(g.columns * g.rows, false);
        for (const Shape& s : shapes) {
            // Samples of this offset whose position lies in the shape's box.
            const int c0 = std::max(0, static_cast<int>(std::floor(s.min.x - g.origin.x - 0.5)));
            const int c1 = std::min(frame.columns - 1, static_cast<int>(std::ceil(s.max.x - g.origin.x - 0.5)));
            const int r0 = std::max(0, static_cast<int>(std::floor(s.min.y - g.origin.y - 0.5)));
            const int r1 = std::min(frame.rows - 1, static_cast<int>(std::ceil(s.max.y - g.origin.y - 0.5)));
            for (int r = r0; r <= r1; ++r) {
                for (int col = c0; col <= c1; ++col) {
                    const std::size_t i = static_cast<std::size_t>(r) * g.columns + col;
                    if (!mask[i] && s.inside(g.sample(col, r))) mask[i] = true;
                }
            }
        }
    }
    return average(masks, frame);
}

std::vector<double> pen_coverage(const Scene& scene, Pen pen, const Frame& frame) {
    const std::vector<PathVertex2> profile = constant_profile(scene.width * 0.5);
    std::array<std::vector<bool>, kSamples> masks;
    if (pen == Pen::Round) {
        std::vector<renderer::CircleVertex> vertices;
        std::vector<uint32_t> indices;
        for (const auto& piece : pieces_of(scene)) {
            renderer::triangulate_circle(piece, profile, scene.style, scene.tolerances, vertices, indices);
        }
        std::vector<coverage::Triangle> triangles;
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
            auto at = [&](std::size_t j) { return dvec2(vertices[indices[j]].position); };
            triangles.push_back({at(i), at(i + 1), at(i + 2)});
        }
        for (std::size_t k = 0; k < kSamples; ++k) {
            masks[k] = coverage::sample_mask(triangles, grid_of(frame, k), coverage::Keep::NegativeOnly);
        }
    } else {
        flat_pen_test::Output out;
        for (const auto& piece : pieces_of(scene)) {
            renderer::triangulate_line(piece, profile, scene.style, scene.tolerances, out.vertices, out.patches);
        }
        std::vector<coverage::Patch> patches;
        for (const renderer::BilinearPatch& p : out.patches) {
            patches.push_back(flat_pen_test::is_big_patch(p)
                                  ? coverage::Patch::plane()
                                  : coverage::Patch::from_terms(dvec2(p.c0), dvec2(p.c1), dvec2(p.c2), dvec2(p.c3)));
        }
        std::vector<coverage::PatchTriangle> triangles;
        for (std::size_t i = 0; i + 2 < out.vertices.size(); i += 3) {
            triangles.push_back({{dvec2(out.vertices[i].position), dvec2(out.vertices[i + 1].position),
                                  dvec2(out.vertices[i + 2].position)},
                                 out.vertices[i].patch_index});
        }
        for (std::size_t k = 0; k < kSamples; ++k) {
            masks[k] = coverage::sample_patch_mask(triangles, patches, grid_of(frame, k));
        }
    }
    return average(masks, frame);
}

Comparison compare(const std::vector<double>& pen, const std::vector<double>& reference) {
    Comparison c;
    for (std::size_t i = 0; i < reference.size() && i < pen.size(); ++i) {
        c.reference_area += reference[i];
        c.pen_area += pen[i];
        if (reference[i] == 1.0 && 1.0 - pen[i] > c.worst_shortfall) {
            c.worst_shortfall = 1.0 - pen[i];
            c.shortfall_at = i;
        }
        if (reference[i] == 0.0 && pen[i] > c.worst_excess) {
            c.worst_excess = pen[i];
            c.excess_at = i;
        }
    }
    c.area_difference = c.reference_area > 0.0 ? (c.pen_area - c.reference_area) / c.reference_area : 0.0;
    return c;
}

Comparison compare_scene(const Scene& scene, Pen pen) {
    const Frame f = frame_around(scene);
    Comparison c = compare(pen_coverage(scene, pen, f), reference_coverage(scene, pen, f));
    auto pixel = [&](std::size_t i) {
        return glm::ivec2(f.x0 + static_cast<int>(i % f.columns), f.y0 + static_cast<int>(i / f.columns));
    };
    c.shortfall_pixel = pixel(c.shortfall_at);
    c.excess_pixel = pixel(c.excess_at);
    return c;
}

}  // namespace stroke_reference
