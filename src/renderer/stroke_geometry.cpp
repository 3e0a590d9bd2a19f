/*
 * Turns pre-render stroke data into GPU geometry for one pen shape. assemble_stroke_geometry walks
 * the trimmed pieces, cuts the thickness graph down to each piece's width range with
 * width_attribute_table and cut_width_profile, hands the piece and its profile to the shape's
 * triangulator, then stamps the appended records with the piece's gradient index. Index and
 * line-vertex run starts are recorded wherever the path index changes, plus a closing entry, so
 * each run covers one path. For sphere pens, view_ray and sphere_screen_scale convert the
 * tolerances into path units first; round and flat runs go through reverse_triangle_runs
 * afterwards.
 */
#include "stroke_geometry.hpp"

#include <cmath>
#include <limits>

#include "cubic_curve_3d.hpp"
#include "frame_geometry_budget.hpp"
#include "path_attribute.hpp"

namespace renderer {

namespace {

// Parameters at which each segment of a sphere piece is sampled for its distance.
constexpr double kDistanceSamples[] = {0.125, 0.375, 0.625, 0.875};
// Step of the finite differences of the projection, in path units.
constexpr double kProjectionStep = 0.001;

// x of a cubic Bezier in power form at t.
double bezier_x(double x0, double x1, double x2, double x3, double t) {
    // Expands the control values into x(t) = x0 + c1·t + c2·t² + c3·t³ and evaluates it by
    // Horner's rule. For x = 0, 0, 1, 1 at t = 0.5: c1 = 0, c2 = 3, c3 = −2, giving ((−1 +
    // 3)·0.5)·0.5 = 0.5.
    const double c1 = 3.0 * (x1 - x0);
    const double c2 = 3.0 * (x0 - 2.0 * x1 + x2);
    const double c3 = x3 - x0 + 3.0 * (x1 - x2);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

glm::dvec2 project(const glm::dmat4& path_to_screen, const glm::dvec3& q) {
    const glm::dvec4 s = path_to_screen * glm::dvec4(q, 1.0);
    return {s.x / s.w, s.y / s.w};
}

// Stamps what the pen call appended with the piece's gradient and (2D pens) drawing order.
template <typename Record>
void stamp(std::vector<Record>& records, size_t from, uint32_t gradient_index, uint32_t z_index) {
    // Starting at from, the size taken before the pen call, only the records that call appended
    // are stamped.
    for (size_t i = from; i < records.size(); ++i) {
        records[i].gradient_index = gradient_index;
        // The requires check is resolved at compile time, so record types without a z_index member
        // skip that assignment.
        if constexpr (requires { records[i].z_index; }) records[i].z_index = z_index;
    }
}

}  // namespace

std::vector<double> width_attribute_table(const std::vector<PathVertex2>& graph) {
    // Holds one x per sample: a leading 0, then kWidthSamplesPerSegment values per segment, so n
    // graph vertices give 1 + (n − 1)·kWidthSamplesPerSegment entries.
    std::vector<double> table = {0.0};
    for (size_t k = 0; k + 1 < graph.size(); ++k) {
        for (size_t i = 1; i <= kWidthSamplesPerSegment; ++i) {
            table.push_back(bezier_x(graph[k].point.x, graph[k].out.x, graph[k + 1].in.x, graph[k + 1].point.x,
                                     static_cast<double>(i) / kWidthSamplesPerSegment));
        }
    }
    // Forcing the last entry to exactly 1 keeps a full-width trim reaching the end despite
    // rounding; with fewer than two graph vertices the table becomes just {1.0}.
    table.back() = 1.0;
    return table;
}

std::vector<PathVertex2> cut_width_profile(const std::vector<PathVertex2>& graph, const std::vector<double>& table,
                                           double width_start, double width_end, double width) {
    std::vector<PathVertex2> profile =
        trim_path_by_attribute(graph, table, kWidthSamplesPerSegment, width_start, width_end);
    const double span = width_end - width_start;
    // Maps x from [width_start, width_end] onto [0, 1] and turns y into a radius. With start 0.2,
    // end 0.6 and width 8, a point (0.4, 1) becomes (0.5, 4). assemble_stroke_geometry calls this
    // only when width_start < width_end, so span is positive.
    auto map = [&](glm::dvec2& p) { p = {(p.x - width_start) / span, p.y * width * 0.5}; };
    for (PathVertex2& v : profile) {
        map(v.point);
        map(v.in);
        map(v.out);
    }
    return profile;
}

ViewRay view_ray(const glm::dmat4& path_to_screen, int32_t width, int32_t height) {
    const glm::dmat4 inverse = glm::inverse(path_to_screen);
    // Unprojects the screen centre at depths 0 and 0.5; dividing each by its w before subtracting
    // gives the ray's origin and direction in path space.
    const glm::dvec4 near = inverse * glm::dvec4(width / 2.0, height / 2.0, 0.0, 1.0);
    const glm::dvec4 far = inverse * glm::dvec4(width / 2.0, height / 2.0, 0.5, 1.0);
    ViewRay ray;
    ray.origin = glm::dvec3(near) / near.w;
    ray.direction = glm::normalize(glm::dvec3(far) / far.w - ray.origin);
    return ray;
}

double sphere_screen_scale(const TrimmedPath3& piece, const glm::dmat4& path_to_screen, const ViewRay& ray) {
    const auto& v = piece.vertices;
    // triangulate_sphere draws nothing for fewer than two vertices, so the NaN scale it gets never
    // shapes geometry.
    if (v.size() < 2) return std::numeric_limits<double>::quiet_NaN();
    double total = 0.0;
    for (size_t j = 1; j < v.size(); ++j) {
        const CubicCurve3D curve = CubicCurve3D::from_bezier(v[j - 1], v[j]);
        for (double t : kDistanceSamples) total += glm::distance(curve.eval(t), ray.origin);
    }
    // Mean distance from the ray origin over four samples per segment; the point that far along
    // the view ray is where the projection's rate of change is measured.
    const double d = total / (std::size(kDistanceSamples) * (v.size() - 1));
    const glm::dvec3 p = ray.origin + d * ray.direction;
    const glm::dvec2 at_p = project(path_to_screen, p);
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        glm::dvec3 e(0.0);
        e[axis] = kProjectionStep;
        // Forward differences along each path axis; the root of the summed squares is the
        // Frobenius norm of the 2×3 screen Jacobian. Scaling x and y by 2 with no z response gives
        // √8 ≈ 2.83.
        const glm::dvec2 derivative = (project(path_to_screen, p + e) - at_p) / kProjectionStep;
        sum += glm::dot(derivative, derivative);
    }
    return std::sqrt(sum);
}

StrokeGeometry assemble_stroke_geometry(const PreRenderData& data, int32_t width, int32_t height, Timer& timer,
                                        const AssemblyOptions& options) {
    timer.start("triangulate()");
    StrokeGeometry g;
    const GeometryBudget* budget = options.budget;
    const double tolerance_scale = options.tolerance_scale;
    // Reserving only the shape's own vertex vector avoids growing the other two.
    if (options.reserve) {
        const GeometryBudget& r = *options.reserve;
        switch (data.pen_shape) {
            case PenShape::Round: g.circle_vertices.reserve(r.vertices); break;
            case PenShape::Flat: g.line_vertices.reserve(r.vertices); break;
            case PenShape::Sphere: g.sphere_vertices.reserve(r.vertices); break;
        }
        g.indices.reserve(r.indices);
        g.patches.reserve(r.patches);
    }
    const std::vector<double> table = width_attribute_table(data.thickness_graph);
    const bool sphere = data.pen_shape == PenShape::Sphere;
    const ViewRay ray = sphere ? view_ray(data.path_to_screen, width, height) : ViewRay{};
    const StrokeStyle style{data.cap, data.cap_limit, data.join, data.join_limit};
    const Tolerances tolerances{data.path_tolerance * tolerance_scale, data.width_tolerance * tolerance_scale};

    auto for_each_piece = [&](const auto& pieces, auto&& draw) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            const auto& piece = pieces[i];
            // Run starts are pushed before the skip test, so a skipped piece that begins a new
            // path still opens its run.
            if (i == 0 || piece.path_index != pieces[i - 1].path_index) {
                g.index_run_starts.push_back(g.indices.size());
                g.line_vertex_run_starts.push_back(g.line_vertices.size());
            }
            // A piece naming no configured path has no width or gradient: it draws nothing.
            if (!(piece.width_start < piece.width_end) || piece.path_index >= data.path_configs.size()) continue;
            const PathConfig& config = data.path_configs[piece.path_index];
            draw(piece, cut_width_profile(data.thickness_graph, table, piece.width_start, piece.width_end,
                                          config.width),
                 config.gradient_index, static_cast<uint32_t>(piece.path_index));
            // Stops after the first piece that exceeds the budget; the closing run starts below
            // are still appended.
            if (budget && exceeded_quantity(geometry_size(g), *budget)) break;
        }
    };

    switch (data.pen_shape) {
        case PenShape::Round:
            for_each_piece(data.trimmed_paths, [&](const TrimmedPath2& piece, std::vector<PathVertex2> profile,
                                                   uint32_t gradient, uint32_t z) {
                const size_t from = g.circle_vertices.size();
                triangulate_circle(piece, std::move(profile), style, tolerances, g.circle_vertices, g.indices);
                stamp(g.circle_vertices, from, gradient, z);
            });
            break;
        case PenShape::Flat:
            for_each_piece(data.trimmed_paths, [&](const TrimmedPath2& piece, std::vector<PathVertex2> profile,
                                                   uint32_t gradient, uint32_t z) {
                const size_t from = g.patches.size();
                triangulate_line(piece, std::move(profile), style, tolerances, g.line_vertices, g.patches);
                stamp(g.patches, from, gradient, z);
            });
            break;
        case PenShape::Sphere:
            for_each_piece(data.trimmed_paths_3d, [&](const TrimmedPath3& piece, std::vector<PathVertex2> profile,
                                                      uint32_t gradient, uint32_t) {
                const double scale = sphere_screen_scale(piece, data.path_to_screen, ray);
                const size_t from = g.sphere_vertices.size();
                // Dividing by screen units per path unit converts the tolerances into path units:
                // a scale of 4 turns 0.5 into 0.125.
                triangulate_sphere(piece, std::move(profile), {tolerances.path / scale, tolerances.width / scale},
                                   g.sphere_vertices, g.indices);
                stamp(g.sphere_vertices, from, gradient, 0);
            });
            break;
    }
    // Closing entries let run k span starts[k] up to starts[k + 1], including the last run.
    g.index_run_starts.push_back(g.indices.size());
    g.line_vertex_run_starts.push_back(g.line_vertices.size());

    if (data.pen_shape == PenShape::Round) {
        timer.start("reverse indices");
        reverse_triangle_runs(g.indices, g.index_run_starts);
        timer.stop();
    } else if (data.pen_shape == PenShape::Flat) {
        timer.start("reverse line vertices");
        reverse_triangle_runs(g.line_vertices, g.line_vertex_run_starts);
        timer.stop();
    }
    timer.stop();
    return g;
}

}  // namespace renderer
