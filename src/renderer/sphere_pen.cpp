// The sphere pen's triangulation: balls from the icosphere tables, tubes tangent to the
// balls at consecutive samples, and bands that join each tube to the previous one.
#include "sphere_pen.hpp"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "curve.hpp"
#include "icosphere.hpp"

namespace renderer {

namespace {


// Rounds to single precision; values that do not fit become NaN, which the append guard
// then refuses, instead of an out-of-range conversion.
float narrow(double v) { return fits_f32(v) ? static_cast<float>(v) : NAN; }

bool is_finite(const SphereVertex& v) {
    return std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z) &&
           std::isfinite(v.t);
}

// NaN and negative tolerances ask for more precision than exists: treat them as 0.
double usable_tolerance(double tolerance) { return tolerance >= 0.0 ? tolerance : 0.0; }

// Undoes an append whose records came out non-finite after rounding to single precision,
// so that no NaN or infinite record ever reaches the GPU.
class AppendGuard {
public:
    AppendGuard(std::vector<SphereVertex>& vertices, std::vector<uint32_t>& indices)
        : vertices_(vertices), indices_(indices), vertex_base_(vertices.size()), index_base_(indices.size()) {}

    // Keeps the appended records when all are finite; returns whether they were kept.
    bool commit() {
        for (size_t v = vertex_base_; v < vertices_.size(); ++v) {
            if (!is_finite(vertices_[v])) {
                vertices_.resize(vertex_base_);
                indices_.resize(index_base_);
                return false;
            }
        }
        return true;
    }

private:
    std::vector<SphereVertex>& vertices_;
    std::vector<uint32_t>& indices_;
    size_t vertex_base_;
    size_t index_base_;
};

struct Sample {
    glm::dvec3 position{0.0};
    double radius = 0.0;
    double distance = 0.0;
};

// Builds the tubes between consecutive samples and the bands between consecutive tubes.
class TubeBuilder {
public:
    TubeBuilder(const Sample& first, double tolerance, size_t ring_cap, double length, double gradient_start,
                double gradient_end, std::vector<SphereVertex>& vertices, std::vector<uint32_t>& indices)
        : previous_(first), tolerance_(tolerance), ring_cap_(ring_cap), length_(length), gradient_start_(gradient_start),
          gradient_end_(gradient_end), vertices_(vertices), indices_(indices) {}

    // Gradient coordinate at a distance along the piece: the lerp of its start and end.
    double gradient_at(double distance) const {
        const double f = distance / length_;
        return (1.0 - f) * gradient_start_ + f * gradient_end_;
    }

    void step(const glm::dvec3& p1, double r1, double d1) {
        const Sample from = previous_;
        previous_ = Sample{p1, r1, d1};
        if (!tube(from, previous_)) ring_.clear();
    }

private:
    // The cone tangent to the balls at both samples; false when there is none to draw.
    bool tube(const Sample& s0, const Sample& s1) {
        const double len = glm::distance(s0.position, s1.position);
        const glm::vec3 dir = glm::vec3((s1.position - s0.position) / len);
        // The cone's half-angle: sin a = (r0 − r1) / len. Not finite when one ball holds the
        // other or the samples coincide.
        const float sin_a = narrow((s0.radius - s1.radius) / len);
        const float cos_a = narrow(std::sqrt(1.0 - static_cast<double>(sin_a) * sin_a));
        if (!std::isfinite(cos_a)) return false;

        // The circles where the cone touches the balls.
        const float r0 = narrow(s0.radius);
        const float r1 = narrow(s1.radius);
        const float ring_r0 = r0 * cos_a;
        const float ring_r1 = r1 * cos_a;
        const glm::vec3 c0 = glm::vec3(s0.position) + dir * (r0 * sin_a);
        const glm::vec3 c1 = glm::vec3(s1.position) + dir * (r1 * sin_a);

        const size_t k = std::min(sphere_ring_size(std::max(ring_r0, ring_r1), tolerance_), ring_cap_);
        if (!fits_u32_indices(vertices_.size(), 2 * k)) return false;
        // Vertices outside the circle and edge midpoints inside it by the same amount.
        const float scale = static_cast<float>(ring_vertex_radius(1.0, static_cast<uint32_t>(k)));
        const float ring_r0_scaled = ring_r0 * scale;
        const float ring_r1_scaled = ring_r1 * scale;

        const glm::vec3 up = std::abs(dir.z) < 0.8f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
        const glm::vec3 e1 = glm::normalize(glm::cross(up, dir));
        const glm::vec3 e2 = glm::cross(dir, e1);
        const float t0 = narrow(gradient_at(s0.distance));
        const float t1 = narrow(gradient_at(s1.distance));

        AppendGuard guard(vertices_, indices_);
        ring_a_.clear();
        ring_b_.clear();
        const float step = 6.2831855f / static_cast<float>(k);
        for (size_t m = 0; m < k; ++m) {
            const float theta = static_cast<float>(m) * step;
            const glm::vec3 around = std::cos(theta) * e1 + std::sin(theta) * e2;
            ring_a_.push_back(static_cast<uint32_t>(vertices_.size()));
            vertices_.push_back(SphereVertex{c0 + ring_r0_scaled * around, t0, 0});
            ring_b_.push_back(static_cast<uint32_t>(vertices_.size()));
            vertices_.push_back(SphereVertex{c1 + ring_r1_scaled * around, t1, 0});
        }
        if (!ring_.empty()) band(ring_, ring_a_);
        for (size_t m = 1; m <= k; ++m) {
            const size_t m2 = m % k;
            triangle(ring_a_[m - 1], ring_b_[m - 1], ring_b_[m2]);
            triangle(ring_b_[m2], ring_a_[m2], ring_a_[m - 1]);
        }
        if (!guard.commit()) return false;
        ring_.swap(ring_b_);
        return true;
    }

    // Joins the previous tube's end ring q to this tube's start ring a, both around the same
    // ball, advancing along whichever ring lags in the fraction of its turn travelled.
    void band(const std::vector<uint32_t>& q, const std::vector<uint32_t>& a) {
        const size_t na = a.size();
        const size_t nq = q.size();
        const glm::vec3 start = vertices_[a[0]].position;
        size_t off = 0;
        float nearest = INFINITY;
        for (size_t m = 0; m < nq; ++m) {
            const float d = glm::distance(vertices_[q[m]].position, start);
            if (d < nearest) {
                nearest = d;
                off = m;
            }
        }
        uint64_t acc_a = 0;
        uint64_t acc_q = 0;
        size_t ia = 0;
        size_t iq = 0;
        while (ia < na || iq < nq) {
            if (acc_q < acc_a) {
                triangle(a[ia % na], q[(iq + off) % nq], q[(iq + 1 + off) % nq]);
                ++iq;
                acc_q += na;
            } else {
                triangle(q[(iq + off) % nq], a[ia % na], a[(ia + 1) % na]);
                ++ia;
                acc_a += nq;
            }
        }
    }

    void triangle(uint32_t a, uint32_t b, uint32_t c) {
        indices_.push_back(a);
        indices_.push_back(b);
        indices_.push_back(c);
    }

    Sample previous_;
    std::vector<uint32_t> ring_;  // the previous tube's end ring, empty when the chain broke
    std::vector<uint32_t> ring_a_;
    std::vector<uint32_t> ring_b_;
    double tolerance_;
    size_t ring_cap_;
    double length_;
    double gradient_start_;
    double gradient_end_;
    std::vector<SphereVertex>& vertices_;
    std::vector<uint32_t>& indices_;
};

// Largest radius of the profile: the highest point of any of its segments.
double max_radius(const std::vector<PathVertex2>& profile) {
    double r_max = 0.0;
    for (size_t s = 0; s + 1 < profile.size(); ++s) {
        r_max = std::max(r_max, CubicCurve(profile[s], profile[s + 1]).bounds().second.y);
    }
    return r_max;
}

// A piece is drawn only when every number in it can be carried to the GPU records.
bool is_drawable(const TrimmedPath3& piece, const std::vector<PathVertex2>& profile) {
    for (const PathVertex3& v : piece.vertices) {
        if (!fits_f32(v.point) || !fits_f32(v.in) || !fits_f32(v.out)) return false;
    }
    for (const PathVertex2& v : profile) {
        if (!fits_f32(v.point) || !fits_f32(v.in) || !fits_f32(v.out)) return false;
    }
    return fits_f32(piece.gradient_start) && fits_f32(piece.gradient_end);
}

// Turning allowed per flattened piece: a chord of a circle of radius R_max whose sagitta is
// the tolerance spans 2·acos(1 − tolerance / R_max) of arc.
double angle_limit(double tolerance, double r_max) {
    if (!(r_max > tolerance)) return -1.0;
    const double alpha = std::acos(std::clamp(1.0 - tolerance / r_max, 0.0, 1.0));
    return std::cos(2.0 * alpha);
}

}  // namespace

size_t sphere_level(double radius, double tolerance) {
    const double tol = usable_tolerance(tolerance);
    for (size_t level = 1; level <= kIcosphereLevels; ++level) {
        if (2.0 * tol >= radius * static_cast<double>(icospheres[level - 1].error)) return level;
    }
    return kIcosphereLevels;
}

size_t sphere_ring_size(double radius, double tolerance) {
    if (!(radius > 0.0)) return 3;
    return ring_size(radius, usable_tolerance(tolerance), static_cast<uint32_t>(kMaxRingSize));
}

size_t sphere_level_within_budget(size_t balls, size_t samples, size_t budget) {
    const size_t tubes = 6 * samples;
    if (tubes > budget) return 0;
    for (size_t level = kIcosphereLevels; level >= 1; --level) {
        const size_t count = icosphere_vertex_count(level);
        if (balls > (budget - tubes) / count) continue;
        if (level == 1 || balls * count <= budget / 2) return level;
    }
    return 0;
}

void triangulate_sphere_at_point(const glm::dvec3& centre, double radius, float t, double tolerance,
                                 std::vector<SphereVertex>& vertices, std::vector<uint32_t>& indices,
                                 size_t max_level) {
    if (!fits_f32(centre) || !fits_f32(radius) || !std::isfinite(t)) return;
    // A negative radius would turn the mesh inside out.
    const double r = std::max(radius, 0.0);
    const size_t level = std::clamp<size_t>(std::min(sphere_level(r, tolerance), max_level), 1, kIcosphereLevels);
    const Icosphere& mesh = icospheres[level - 1];
    if (!fits_u32_indices(vertices.size(), mesh.vertex_count)) return;

    AppendGuard guard(vertices, indices);
    const auto base = static_cast<uint32_t>(vertices.size());
    for (size_t i = 0; i < mesh.index_count; ++i) indices.push_back(mesh.indices[i] + base);
    // s = 1 / (1 − error/2): vertices outside the sphere, tightest edge midpoints inside.
    const double s = 2.0 / (2.0 - static_cast<double>(mesh.error));
    const float scale = narrow(static_cast<double>(narrow(r)) * s);
    const glm::vec3 c(centre);
    for (size_t v = 0; v < mesh.vertex_count; ++v) {
        const glm::vec3 unit(mesh.vertices[3 * v], mesh.vertices[3 * v + 1], mesh.vertices[3 * v + 2]);
        vertices.push_back(SphereVertex{unit * scale + c, t, 0});
    }
    guard.commit();
}

size_t triangulate_sphere(const TrimmedPath3& piece, std::vector<PathVertex2> width_profile,
                          const Tolerances& tolerances, std::vector<SphereVertex>& vertices,
                          std::vector<uint32_t>& indices) {
    if (piece.vertices.size() < 2 || width_profile.size() < 2) return 0;
    if (!is_drawable(piece, width_profile)) return 0;

    const double r_max = max_radius(width_profile);
    double tol = std::max(usable_tolerance(tolerances.path), r_max * kMinToleranceToRadius);
    double width_tolerance = usable_tolerance(tolerances.width) * 0.5;

    std::vector<glm::dvec3> points;
    std::vector<size_t> segment_starts;
    std::vector<glm::dvec2> profile;
    std::vector<size_t> profile_starts;
    double length = 0.0;
    size_t depth = 0;
    size_t max_level = 0;
    // Flattened finely enough for the tolerances, a piece can have more samples and vertex
    // balls than the vertex budget holds even with 3-vertex rings and the coarsest balls;
    // such a piece is flattened again with coarser tolerances until it fits.
    for (int coarsening = 0;; ++coarsening) {
        points.clear();
        segment_starts.clear();
        profile.clear();
        profile_starts.clear();
        const size_t path_depth = flatten_sphere(piece.vertices, tol, angle_limit(tol, r_max), points, segment_starts);
        const size_t np = points.size();
        if (np < 2) return path_depth;

        length = 0.0;
        for (size_t i = 1; i < np; ++i) length += glm::distance(points[i], points[i - 1]);
        // A point that holds still sweeps out a single ball, the largest the profile reaches.
        if (!(length > 0.0)) {
            triangulate_sphere_at_point(points[0], r_max, narrow(piece.gradient_start), tol, vertices, indices);
            return path_depth;
        }

        std::vector<PathVertex2> scaled = width_profile;
        scale_profile_to_length(scaled, length);
        // The profile spans the piece's length and its radii; finer than a fixed fraction of
        // that extent only multiplies samples.
        const double width_tol = std::max(width_tolerance, std::max(length, r_max) * kMinToleranceToRadius);
        const size_t profile_depth = flatten(scaled, width_tol, profile, profile_starts);
        depth = std::max(path_depth, profile_depth);
        if (profile.empty()) return depth;

        // A ball at each end and at every interior vertex; each sample starts at most one tube.
        const size_t balls = segment_starts.size() + 1;
        const size_t samples = np + profile.size();
        max_level = sphere_level_within_budget(balls, samples, kMaxVerticesPerPiece);
        if (max_level > 0) break;
        if (coarsening == kMaxPieceCoarsenings) return depth;
        // Samples shrink about with the square root of the tolerance where the curvature sets
        // them; at least a factor of four per round.
        const double excess = static_cast<double>(6 * samples + 12 * balls) / static_cast<double>(kMaxVerticesPerPiece);
        const double factor = std::max(kPieceCoarsening, excess * excess);
        tol *= factor;
        width_tolerance = std::max(width_tolerance, width_tol) * factor;
    }
    for (glm::dvec2& w : profile) w.y = std::max(w.y, 0.0);

    const size_t np = points.size();
    const size_t balls = segment_starts.size() + 1;
    const size_t samples = np + profile.size();
    const size_t ball_vertices = balls * icosphere_vertex_count(max_level);
    const size_t ring_cap = std::clamp<size_t>((kMaxVerticesPerPiece - ball_vertices) / (2 * samples), 3, kMaxRingSize);
    TubeBuilder tubes(Sample{points[0], profile[0].y, 0.0}, tol, ring_cap, length, piece.gradient_start,
                      piece.gradient_end, vertices, indices);
    merge(
        points, segment_starts, profile,
        [&](const glm::dvec3& p, double radius, double distance) { tubes.step(p, radius, distance); },
        [&](const glm::dvec3& p, double radius, double distance) {
            triangulate_sphere_at_point(p, radius, narrow(tubes.gradient_at(distance)), tol, vertices, indices,
                                        max_level);
        });

    triangulate_sphere_at_point(points[0], profile.front().y, narrow(piece.gradient_start), tol, vertices, indices,
                                max_level);
    triangulate_sphere_at_point(points[np - 1], profile.back().y, narrow(piece.gradient_end), tol, vertices, indices,
                                max_level);
    return depth;
}

}  // namespace renderer
