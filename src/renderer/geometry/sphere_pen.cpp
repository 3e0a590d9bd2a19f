// The sphere pen's triangulation: balls from the icosphere tables, tubes tangent to the
// balls at consecutive samples, and bands that join each tube to the previous one.
#include "sphere_pen.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "curve.hpp"
#include "icosphere.hpp"
#include "width_profile.hpp"

namespace renderer {

namespace {


// Rounds to single precision; values that do not fit become NaN, which the finiteness check
// then refuses, instead of an out-of-range conversion.
float narrow(double v) { return fits_f32(v) ? static_cast<float>(v) : NAN; }

bool is_finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// NaN and negative tolerances ask for more precision than exists: treat them as 0.
double usable_tolerance(double tolerance) { return tolerance >= 0.0 ? tolerance : 0.0; }

// Below this magnitude sums of a centre and a ball's or ring's offsets cannot overflow
// single precision, so their records need not be computed to know that they are finite.
constexpr float kSurelyFinite = FLT_MAX / 16;

float max_abs(const glm::vec3& p) { return std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}); }

glm::vec3 unit_vertex(const Icosphere& mesh, size_t v) {
    return {mesh.vertices[3 * v], mesh.vertices[3 * v + 1], mesh.vertices[3 * v + 2]};
}

// The arithmetic that decides a ball vertex's bits, for the check and the write alike.
glm::vec3 ball_point(const glm::vec3& unit, float scale, const glm::vec3& centre) { return unit * scale + centre; }

// Cosine and sine of each ring vertex's angle, for rings of k vertices.
void unit_circle(uint32_t k, std::vector<glm::vec2>& circle) {
    circle.resize(k);
    const float step = 6.2831855f / static_cast<float>(k);
    for (uint32_t m = 0; m < k; ++m) {
        const float theta = static_cast<float>(m) * step;
        circle[m] = {std::cos(theta), std::sin(theta)};
    }
}

// The arithmetic that decides a ring vertex's bits: its direction from the ring's centre.
glm::vec3 around(const glm::vec2& cos_sin, const glm::vec3& e1, const glm::vec3& e2) {
    return cos_sin.x * e1 + cos_sin.y * e2;
}

size_t vertex_count(const SphereBall& ball) { return icospheres[ball.level - 1].vertex_count; }
size_t index_count(const SphereBall& ball) { return icospheres[ball.level - 1].index_count; }
size_t vertex_count(const SphereTube& tube) { return 2 * size_t{tube.ring_size}; }
size_t band_index_count(const SphereBall&) { return 0; }
size_t band_index_count(const SphereTube& tube) {
    return tube.band_ring_size ? 3 * (size_t{tube.band_ring_size} + tube.ring_size) : 0;
}
size_t tube_index_count(const SphereTube& tube) { return 6 * size_t{tube.ring_size}; }
size_t index_count(const SphereTube& tube) { return tube_index_count(tube) + band_index_count(tube); }

// Whether every vertex of the ball is finite; its centre is.
bool is_finite(const SphereBall& ball) {
    if (!std::isfinite(ball.scale) || !std::isfinite(ball.t)) return false;
    if (std::abs(ball.scale) + max_abs(ball.centre) <= kSurelyFinite) return true;
    const Icosphere& mesh = icospheres[ball.level - 1];
    for (size_t v = 0; v < mesh.vertex_count; ++v) {
        if (!is_finite(ball_point(unit_vertex(mesh, v), ball.scale, ball.centre))) return false;
    }
    return true;
}

// Whether every vertex of the tube is finite.
bool is_finite(const SphereTube& tube) {
    if (!std::isfinite(tube.start_t) || !std::isfinite(tube.end_t)) return false;
    const bool bounded = is_finite(tube.start) && is_finite(tube.end) && is_finite(tube.e1) && is_finite(tube.e2) &&
                         std::isfinite(tube.start_radius) && std::isfinite(tube.end_radius);
    const float reach = std::max(std::abs(tube.start_radius), std::abs(tube.end_radius));
    if (bounded && reach <= kSurelyFinite && max_abs(tube.e1) <= 2.0f && max_abs(tube.e2) <= 2.0f &&
        std::max(max_abs(tube.start), max_abs(tube.end)) + 8.0f * reach <= kSurelyFinite) {
        return true;
    }
    std::vector<glm::vec2> circle;
    unit_circle(tube.ring_size, circle);
    for (const glm::vec2& cos_sin : circle) {
        const glm::vec3 a = around(cos_sin, tube.e1, tube.e2);
        if (!is_finite(tube.start + tube.start_radius * a) || !is_finite(tube.end + tube.end_radius * a)) return false;
    }
    return true;
}

// Adds a shape to the plan, with the records it takes.
template <typename Shape>
void add(SpherePlan& plan, const Shape& shape) {
    plan.shapes.push_back(shape);
    plan.vertex_count += vertex_count(shape);
    plan.index_count += index_count(shape);
    plan.band_index_count += band_index_count(shape);
}

struct Sample {
    glm::dvec3 position{0.0};
    double radius = 0.0;
    double distance = 0.0;
};

// Plans the tubes between consecutive samples and the bands between consecutive tubes.
class TubePlanner {
public:
    TubePlanner(const Sample& first, double tolerance, double length, double gradient_start, double gradient_end,
                uint64_t base, SpherePlan& plan)
        : previous_(first), tolerance_(tolerance), length_(length), gradient_start_(gradient_start),
          gradient_end_(gradient_end), base_(base), plan_(plan) {}

    // Gradient coordinate at a distance along the piece: the lerp of its start and end.
    double gradient_at(double distance) const {
        const double f = distance / length_;
        return (1.0 - f) * gradient_start_ + f * gradient_end_;
    }

    void step(const glm::dvec3& p1, double r1, double d1) {
        const Sample from = previous_;
        previous_ = Sample{p1, r1, d1};
        const std::optional<SphereTube> planned = tube(from, previous_);
        if (!planned) {
            end_chain(from);
            return;
        }
        if (!ring_size_) {
            chain_ends_.push_back(from);
            const glm::vec3 into = glm::normalize(planned->end - planned->start);
            plan_.chain_ends.push_back({planned->start, into, planned->start_radius});
        }
        add(plan_, *planned);
        ring_size_ = planned->ring_size;
        last_ = planned;
    }

    // The samples where a chain of tubes starts or ends, once the walk is over.
    const std::vector<Sample>& chain_ends() {
        end_chain(previous_);
        return chain_ends_;
    }

private:
    // The cone tangent to the balls at both samples; nothing when there is none to draw.
    std::optional<SphereTube> tube(const Sample& s0, const Sample& s1) {
        const double len = glm::distance(s0.position, s1.position);
        const glm::vec3 dir = glm::vec3((s1.position - s0.position) / len);
        // The cone's half-angle: sin a = (r0 − r1) / len. Not finite when one ball holds the
        // other or the samples coincide.
        const float sin_a = narrow((s0.radius - s1.radius) / len);
        const float cos_a = narrow(std::sqrt(1.0 - static_cast<double>(sin_a) * sin_a));
        if (!std::isfinite(cos_a)) return std::nullopt;

        // The circles where the cone touches the balls.
        const float r0 = narrow(s0.radius);
        const float r1 = narrow(s1.radius);
        const float ring_r0 = r0 * cos_a;
        const float ring_r1 = r1 * cos_a;
        SphereTube t;
        t.start = glm::vec3(s0.position) + dir * (r0 * sin_a);
        t.end = glm::vec3(s1.position) + dir * (r1 * sin_a);

        // Consecutive tubes mostly share their ring radius, and with it the ring's size and
        // vertex scale: those are worked out once per radius.
        const float ring_r = std::max(ring_r0, ring_r1);
        if (!(ring_r == known_ring_radius_)) {
            known_ring_radius_ = ring_r;
            known_ring_size_ = sphere_ring_size(ring_r, tolerance_);
            // Vertices outside the circle and edge midpoints inside it by the same amount.
            known_ring_scale_ = static_cast<float>(ring_vertex_radius(1.0, static_cast<uint32_t>(known_ring_size_)));
        }
        const size_t k = known_ring_size_;
        if (!fits_u32_indices(base_ + plan_.vertex_count, 2 * k)) return std::nullopt;
        t.ring_size = static_cast<uint32_t>(k);
        t.band_ring_size = ring_size_;
        t.start_radius = ring_r0 * known_ring_scale_;
        t.end_radius = ring_r1 * known_ring_scale_;

        const glm::vec3 up = std::abs(dir.z) < 0.8f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
        t.e1 = glm::normalize(glm::cross(up, dir));
        t.e2 = glm::cross(dir, t.e1);
        t.start_t = narrow(gradient_at(s0.distance));
        t.end_t = narrow(gradient_at(s1.distance));
        if (!is_finite(t)) return std::nullopt;
        return t;
    }

    // The running chain, if any, ends at the sample `at`.
    void end_chain(const Sample& at) {
        if (ring_size_ && last_) {
            chain_ends_.push_back(at);
            const glm::vec3 into = glm::normalize(last_->start - last_->end);
            plan_.chain_ends.push_back({last_->end, into, last_->end_radius});
        }
        ring_size_ = 0;
    }

    Sample previous_;
    uint32_t ring_size_ = 0;  // the previous tube's, 0 when the chain broke
    std::optional<SphereTube> last_;  // the previous tube
    std::vector<Sample> chain_ends_;
    float known_ring_radius_ = NAN;
    size_t known_ring_size_ = 0;
    float known_ring_scale_ = 0.0f;
    double tolerance_;
    double length_;
    double gradient_start_;
    double gradient_end_;
    uint64_t base_;
    SpherePlan& plan_;
};

// Writes the plan's records, indices numbered from `base`.
class SphereWriter {
public:
    SphereWriter(SphereVertex* vertices, uint32_t* indices, uint32_t base, uint32_t gradient_index, bool outward)
        : vertices_(vertices), indices_(indices), base_(base), gradient_index_(gradient_index), outward_(outward) {}

    void operator()(const SphereBall& ball) {
        const Icosphere& mesh = icospheres[ball.level - 1];
        const uint32_t first = next_;
        for (size_t i = 0; i < mesh.index_count; ++i) *indices_++ = mesh.indices[i] + first;
        SphereVertex* v = vertices_ + (first - base_);
        for (size_t i = 0; i < mesh.vertex_count; ++i) {
            v[i] = SphereVertex{ball_point(unit_vertex(mesh, i), ball.scale, ball.centre), ball.t, gradient_index_};
        }
        next_ += static_cast<uint32_t>(mesh.vertex_count);
    }

    // Each ring vertex m of the start ring is vertex first + 2m, of the end ring first + 2m + 1.
    void operator()(const SphereTube& tube) {
        const uint32_t k = tube.ring_size;
        if (circle_.size() != k) unit_circle(k, circle_);
        const uint32_t first = next_;
        SphereVertex* v = vertices_ + (first - base_);
        for (uint32_t m = 0; m < k; ++m) {
            const glm::vec3 a = around(circle_[m], tube.e1, tube.e2);
            v[2 * m] = SphereVertex{tube.start + tube.start_radius * a, tube.start_t, gradient_index_};
            v[2 * m + 1] = SphereVertex{tube.end + tube.end_radius * a, tube.end_t, gradient_index_};
        }
        if (tube.band_ring_size) band(previous_first_, tube.band_ring_size, first, k);
        // The rings run counter-clockwise about the tube's direction, so the walk's tube
        // triangles face inwards.
        for (uint32_t m = 1; m <= k; ++m) {
            const uint32_t m2 = m < k ? m : 0;
            tube_triangle(first + 2 * (m - 1), first + 2 * (m - 1) + 1, first + 2 * m2 + 1, tube.two_sided);
            tube_triangle(first + 2 * m2 + 1, first + 2 * m2, first + 2 * (m - 1), tube.two_sided);
        }
        previous_first_ = first;
        next_ += 2 * k;
    }

private:
    const glm::vec3& position(uint32_t vertex) const { return vertices_[vertex - base_].position; }

    // Joins the previous tube's end ring (nq vertices from its `q_first`) to this tube's start
    // ring (na from `a_first`), both around the same ball, advancing along whichever ring
    // lags in the fraction of its turn travelled.
    void band(uint32_t q_first, size_t nq, uint32_t a_first, size_t na) {
        // Ring positions here run below twice the ring's size: one turn wraps them.
        const auto q = [&](size_t m) { return static_cast<uint32_t>(q_first + 2 * (m < nq ? m : m - nq) + 1); };
        const auto a = [&](size_t m) { return static_cast<uint32_t>(a_first + 2 * (m < na ? m : m - na)); };
        const glm::vec3 start = position(a(0));
        size_t off = 0;
        float nearest = INFINITY;
        for (size_t m = 0; m < nq; ++m) {
            const float d = glm::distance(position(q(m)), start);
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
                band_triangle(a(ia), q(iq + off), q(iq + 1 + off));
                ++iq;
                acc_q += na;
            } else {
                band_triangle(q(iq + off), a(ia), a(ia + 1));
                ++ia;
                acc_a += nq;
            }
        }
    }

    void triangle(uint32_t a, uint32_t b, uint32_t c) {
        indices_[0] = a;
        indices_[1] = b;
        indices_[2] = c;
        indices_ += 3;
    }

    // Turned over by swapping its last two corners: the first stays first, as the
    // rasteriser's setup keeps it, so a triangle shows the same pixels either way round.
    void tube_triangle(uint32_t a, uint32_t b, uint32_t c, bool two_sided) {
        if (outward_) {
            triangle(a, c, b);
            if (two_sided) triangle(a, b, c);
        } else {
            triangle(a, b, c);
        }
    }

    // Where a chain turns or its radius changes, a band folds back on itself and its
    // triangles face either way; turned over too, each is seen from both sides.
    void band_triangle(uint32_t a, uint32_t b, uint32_t c) {
        triangle(a, b, c);
        if (outward_) triangle(a, c, b);
    }

    SphereVertex* vertices_;
    uint32_t* indices_;
    uint32_t base_;
    uint32_t next_ = base_;
    uint32_t gradient_index_;
    bool outward_;
    uint32_t previous_first_ = 0;
    std::vector<glm::vec2> circle_;
};

// The ball of this radius around `centre`, when it can be drawn: its centre, radius and t
// fit single precision and its vertices come out finite and addressable after the first
// `base` vertices.
std::optional<SphereBall> plan_ball(const glm::dvec3& centre, double radius, float t, double tolerance,
                                    size_t max_level, uint64_t base) {
    if (!fits_f32(centre) || !fits_f32(radius) || !std::isfinite(t)) return std::nullopt;
    // A negative radius would turn the mesh inside out.
    const double r = std::max(radius, 0.0);
    SphereBall ball;
    ball.level = static_cast<uint32_t>(
        std::clamp<size_t>(std::min(sphere_level(r, tolerance), max_level), 1, kIcosphereLevels));
    const Icosphere& mesh = icospheres[ball.level - 1];
    if (!fits_u32_indices(base, mesh.vertex_count)) return std::nullopt;
    // s = 1 / (1 − error/2): vertices outside the sphere, tightest edge midpoints inside.
    const double s = 2.0 / (2.0 - static_cast<double>(mesh.error));
    ball.scale = narrow(static_cast<double>(narrow(r)) * s);
    ball.centre = glm::vec3(centre);
    ball.t = t;
    if (!is_finite(ball)) return std::nullopt;
    return ball;
}

// Adds the ball when it can be drawn; says whether it was.
bool add_ball(SpherePlan& plan, const glm::dvec3& centre, double radius, float t, double tolerance, size_t max_level,
              uint64_t base) {
    const std::optional<SphereBall> ball = plan_ball(centre, radius, t, tolerance, max_level, base + plan.vertex_count);
    if (ball) add(plan, *ball);
    return ball.has_value();
}

// Whether each chain end's circle, which lies on the sphere of its sample, lies within one
// of the balls: the sphere of the sample inside the ball's.
bool ends_inside_balls(const std::vector<Sample>& ends, const std::vector<Sample>& balls) {
    return std::all_of(ends.begin(), ends.end(), [&](const Sample& end) {
        return std::any_of(balls.begin(), balls.end(), [&](const Sample& ball) {
            return glm::distance(end.position, ball.position) + end.radius <= ball.radius;
        });
    });
}

// Smallest value of dot(a, p) + b over the ball around `centre` of `radius`, and whether it
// is positive by more than the rounding of a single-precision evaluation could move it.
bool clear_of(const glm::dvec4& bound, const glm::vec3& centre, float radius) {
    // Unit vectors in single precision are a little longer than 1.
    const double r = std::abs(static_cast<double>(radius)) * (1.0 + 1e-6);
    const glm::dvec3 a(bound), c(centre);
    const double smallest = glm::dot(a, c) + bound.w - glm::length(a) * r;
    const double magnitude = glm::dot(glm::abs(a), glm::abs(c) + r) + std::abs(bound.w);
    return smallest > 1e-5 * magnitude;
}

// Appends what the plan writes to the lists.
void append(const SpherePlan& plan, std::vector<SphereVertex>& vertices, std::vector<uint32_t>& indices) {
    const size_t first_vertex = vertices.size();
    const size_t first_index = indices.size();
    vertices.resize(first_vertex + plan.vertex_count);
    indices.resize(first_index + plan.index_count);
    write_sphere(plan, vertices.data() + first_vertex, indices.data() + first_index,
                 static_cast<uint32_t>(first_vertex), 0);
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

// Plans the piece's balls, tubes and bands from its flattened path and profile (radii at
// least 0). Stops once the plan passes `max_vertices`, and then gives the distance along the
// piece where it did; nothing when the whole piece fits.
std::optional<double> plan_walk(const TrimmedPath3& piece, const std::vector<glm::dvec3>& points,
                                const std::vector<size_t>& segment_starts, const std::vector<glm::dvec2>& profile,
                                double length, double tol, uint64_t base, const SpherePieceBudget& budget,
                                SpherePlan& plan) {
    std::optional<double> passed_at;
    PieceClaim claim(budget.allowance);
    auto check = [&](double distance, bool all = false) {
        if (plan.vertex_count > budget.vertices) {
            passed_at = distance;
            if (budget.allowance) budget.allowance->found_over();
            return;
        }
        if (!claim.keep_going(plan.vertex_count, all)) passed_at = distance;
    };
    TubePlanner tubes(Sample{points[0], profile[0].y, 0.0}, tol, length, piece.gradient_start, piece.gradient_end, base,
                      plan);
    std::vector<Sample> planned_balls;
    auto ball = [&](const glm::dvec3& p, double radius, double t) {
        if (add_ball(plan, p, radius, narrow(t), tol, kIcosphereLevels, base)) {
            planned_balls.push_back({p, std::max(radius, 0.0), 0.0});
        }
    };
    merge(
        points, segment_starts, profile,
        [&](const glm::dvec3& p, double radius, double distance) {
            if (passed_at) return;
            tubes.step(p, radius, distance);
            check(distance);
        },
        [&](const glm::dvec3& p, double radius, double distance) {
            if (passed_at) return;
            ball(p, radius, tubes.gradient_at(distance));
            check(distance);
        });
    if (passed_at) return passed_at;

    ball(points[0], profile.front().y, piece.gradient_start);
    ball(points.back(), profile.back().y, piece.gradient_end);
    check(length, true);
    if (passed_at) return passed_at;
    plan.closed = ends_inside_balls(tubes.chain_ends(), planned_balls);
    return std::nullopt;
}

}  // namespace

LeastPieceGeometry least_sphere_geometry(const TrimmedPath3& piece, const std::vector<PathVertex2>& profile) {
    if (piece.vertices.size() < 2 || profile.size() < 2 || !is_drawable(piece, profile)) return {};
    if (!within_least_counted_magnitude(piece, profile)) return {};
    return least_sphere_geometry(piece.vertices);
}

LeastPieceGeometry least_sphere_geometry(const std::vector<PathVertex3>& v) {
    const bool fits = std::all_of(v.begin(), v.end(), [](const PathVertex3& p) {
        return fits_f32(p.point) && fits_f32(p.in) && fits_f32(p.out);
    });
    if (v.size() < 2 || !fits || largest_coordinate(v) > kLeastCountedMagnitude) return {};
    // The flattened path passes through every vertex, so it has a length once two consecutive
    // vertices lie apart by more than squaring a difference loses (a length of 0 is one ball).
    constexpr double kApart = 1e-100;
    bool moves = false;
    for (size_t i = 1; i < v.size() && !moves; ++i) {
        const glm::dvec3 d = glm::abs(v[i].point - v[i - 1].point);
        moves = std::max({d.x, d.y, d.z}) >= kApart;
    }
    // Balls at both ends and at every vertex between, each at least the coarsest icosphere.
    const uint64_t balls = moves ? v.size() : 1;
    LeastPieceGeometry least;
    least.vertices = balls * icospheres[0].vertex_count;
    least.indices = balls * icospheres[0].index_count;
    return least;
}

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
    SpherePlan plan;
    add_ball(plan, centre, radius, t, tolerance, max_level, vertices.size());
    append(plan, vertices, indices);
}

size_t triangulate_sphere(const TrimmedPath3& piece, std::vector<PathVertex2> width_profile,
                          const Tolerances& tolerances, std::vector<SphereVertex>& vertices,
                          std::vector<uint32_t>& indices) {
    SpherePlan plan;
    plan_sphere(piece, std::move(width_profile), tolerances, vertices.size(), plan);
    append(plan, vertices, indices);
    return plan.depth;
}

void write_sphere(const SpherePlan& plan, SphereVertex* vertices, uint32_t* indices, uint32_t base,
                  uint32_t gradient_index) {
    SphereWriter write(vertices, indices, base, gradient_index, plan.outward);
    for (const SphereShape& shape : plan.shapes) std::visit(write, shape);
}

void wind_outwards(SpherePlan& plan) {
    if (plan.outward) return;
    plan.outward = true;
    plan.index_count += plan.band_index_count;
    for (const SphereShape& shape : plan.shapes) {
        const auto* tube = std::get_if<SphereTube>(&shape);
        if (tube && tube->two_sided) plan.index_count += tube_index_count(*tube);
    }
}

// The direction in which the view's rays pass the point p: screen x and y stay, depth grows.
// Zero where the projection cannot tell.
glm::dvec3 ray_direction(const glm::dmat4& m, const glm::dvec3& p) {
    const glm::dvec4 s = m * glm::dvec4(p, 1.0);
    // Columns: the derivatives of (x / w, y / w, z / w) along each axis of path space.
    glm::dmat3 jacobian;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) jacobian[k][i] = (m[k][i] * s.w - s[i] * m[k][3]) / (s.w * s.w);
    }
    const glm::dvec3 d = glm::inverse(jacobian) * glm::dvec3(0.0, 0.0, 1.0);
    const double length = glm::length(d);
    return length > 0.0 && std::isfinite(length) ? d / length : glm::dvec3(0.0);
}

SphereView sphere_view(const glm::dmat4& path_to_screen, glm::dvec2 min, glm::dvec2 max) {
    // Row r of the matrix as a function of the point: x, y, depth and w of its screen point.
    auto row = [&](int r) {
        return glm::dvec4(path_to_screen[0][r], path_to_screen[1][r], path_to_screen[2][r], path_to_screen[3][r]);
    };
    const glm::dvec4 x = row(0), y = row(1), z = row(2), w = row(3);
    // With w > 0, x / w > min.x is x − min.x·w > 0, and so on; the depth range is [0, 1].
    return {path_to_screen, {w, x - min.x * w, max.x * w - x, y - min.y * w, max.y * w - y, z, w - z}};
}

bool wind_outwards_in_view(SpherePlan& plan, const SphereView& view) {
    if (plan.outward || !plan.closed || !within(view, plan)) return false;
    // A view that passes between a chain end's ring and its ball enters the chain at a
    // slant of at least ψ to it, so within 2r / sin ψ it meets the chain's wall from inside
    // (or the ball from outside); with cos ψ < kMostAlong that is less than 3.5 r. The
    // tubes within kReach radii of the end are two-sided, which leaves room for a chain that
    // bends after its end. A view less slanted than that may run down the chain's inside
    // far away: the whole plan stays as it is.
    constexpr double kMostAlong = 0.6;
    constexpr double kReach = 6.0;
    // Rays of a perspective view fan out across a ring: those that cross it into the chain
    // at the ring's centre's slant of at most kFan are counted too.
    constexpr double kFan = 0.25;
    double radius = 0.0;
    for (const SphereShape& shape : plan.shapes) {
        if (const auto* tube = std::get_if<SphereTube>(&shape)) {
            radius = std::max({radius, std::abs(double(tube->start_radius)), std::abs(double(tube->end_radius))});
        }
    }
    std::vector<glm::dvec3> looked_into;
    for (const SphereChainEnd& end : plan.chain_ends) {
        const glm::dvec3 ray = ray_direction(view.path_to_screen, glm::dvec3(end.centre));
        if (ray == glm::dvec3(0.0)) return false;
        const double along = glm::dot(ray, glm::dvec3(end.into));
        if (along > kMostAlong) return false;
        if (along > -kFan) looked_into.push_back(glm::dvec3(end.centre));
    }
    const double reach = kReach * radius;
    for (SphereShape& shape : plan.shapes) {
        auto* tube = std::get_if<SphereTube>(&shape);
        if (!tube) continue;
        for (const glm::dvec3& centre : looked_into) {
            const double near_start = glm::distance(glm::dvec3(tube->start), centre) - std::abs(tube->start_radius);
            const double near_end = glm::distance(glm::dvec3(tube->end), centre) - std::abs(tube->end_radius);
            if (std::min(near_start, near_end) <= reach) tube->two_sided = true;
        }
    }
    wind_outwards(plan);
    return true;
}

bool within(const SphereView& view, const SpherePlan& plan) {
    auto inside = [&](const glm::vec3& centre, float radius) {
        return std::all_of(view.bounds.begin(), view.bounds.end(),
                           [&](const glm::dvec4& bound) { return clear_of(bound, centre, radius); });
    };
    return std::all_of(plan.shapes.begin(), plan.shapes.end(), [&](const SphereShape& shape) {
        if (const auto* ball = std::get_if<SphereBall>(&shape)) return inside(ball->centre, ball->scale);
        const auto& tube = std::get<SphereTube>(shape);
        // Every ring vertex lies within its ring's radius of the ring's centre.
        return inside(tube.start, tube.start_radius) && inside(tube.end, tube.end_radius);
    });
}

void plan_sphere(const TrimmedPath3& piece, std::vector<PathVertex2> width_profile, const Tolerances& tolerances,
                 uint64_t base, SpherePlan& plan, const SpherePieceBudget& budget) {
    plan.clear();
    if (piece.vertices.size() < 2 || width_profile.size() < 2) return;
    if (!is_drawable(piece, width_profile)) return;
    if (budget.allowance && budget.allowance->closed()) return;

    const double r_max = max_profile_height(width_profile);
    double tol = std::max(usable_tolerance(tolerances.path), r_max * kMinToleranceToRadius);
    double width_tolerance = usable_tolerance(tolerances.width) * 0.5;

    std::vector<glm::dvec3> points;
    std::vector<size_t> segment_starts;
    std::vector<glm::dvec2> profile;
    std::vector<size_t> profile_starts;
    // Flattened finely enough for the tolerances, a piece can need more vertices than its
    // budget; it is then left out, or flattened again with coarser tolerances until it fits.
    for (int coarsening = 0;; ++coarsening) {
        plan.clear();
        points.clear();
        segment_starts.clear();
        profile.clear();
        profile_starts.clear();
        const size_t path_depth = flatten_sphere(piece.vertices, tol, angle_limit(tol, r_max), points, segment_starts);
        const size_t np = points.size();
        plan.depth = path_depth;
        if (np < 2) return;

        double length = 0.0;
        for (size_t i = 1; i < np; ++i) length += glm::distance(points[i], points[i - 1]);
        // A point that holds still sweeps out a single ball, the largest the profile reaches.
        if (!(length > 0.0)) {
            add_ball(plan, points[0], r_max, narrow(piece.gradient_start), tol, kIcosphereLevels, base);
            const uint64_t ball_vertices = plan.vertex_count;
            if (budget.allowance && !budget.allowance->take(ball_vertices)) {
                plan.clear();
                plan.depth = path_depth;
                plan.left_out_vertices = budget.allowance->found_over() ? ball_vertices : 0;
            }
            return;
        }

        std::vector<PathVertex2> scaled = width_profile;
        scale_profile_to_length(scaled, length);
        // The profile spans the piece's length and its radii; finer than a fixed fraction of
        // that extent only multiplies samples.
        const double width_tol = std::max(width_tolerance, std::max(length, r_max) * kMinToleranceToRadius);
        const size_t profile_depth = flatten(scaled, width_tol, profile, profile_starts);
        plan.depth = std::max(path_depth, profile_depth);
        if (profile.empty()) return;
        for (glm::dvec2& w : profile) w.y = std::max(w.y, 0.0);

        // Where along the piece the plan passed the budget, if it did.
        const std::optional<double> passed_at =
            plan_walk(piece, points, segment_starts, profile, length, tol, base, budget, plan);
        if (!passed_at) return;

        const uint64_t reached = plan.vertex_count;
        const size_t depth = plan.depth;
        plan.clear();
        plan.depth = depth;
        // Each segment keeps at least one tube step and each vertex its ball.
        const size_t segments = segment_starts.size();
        const bool fits_no_tolerance = sphere_level_within_budget(segments + 1, segments, budget.vertices) == 0;
        if (!budget.coarsen || fits_no_tolerance || coarsening == kMaxPieceCoarsenings) {
            // Counted even in a frame found over by another piece: what it took is part of
            // what made the frame pass its budget.
            plan.left_out_vertices = reached;
            return;
        }
        // Balls and rings both take vertices about in inverse proportion to the tolerance:
        // raise it by the whole piece's excess, estimated from the part walked, and at least by
        // a factor of four.
        const double walked = std::max(*passed_at / length, 1.0 / static_cast<double>(np + profile.size()));
        const double excess = static_cast<double>(reached) / walked / static_cast<double>(budget.vertices);
        const double factor = std::max(kPieceCoarsening, excess);
        tol *= factor;
        width_tolerance = std::max(width_tolerance, width_tol) * factor;
    }
}

}  // namespace renderer
