// Frames decoded from arbitrary bytes, run through what a render does on the CPU (pre-render,
// then the frame's geometry within the frame budget), and the properties that geometry must
// have whatever the frame held. Shared by the libFuzzer target and the test that replays its
// corpus, so that both check the same things.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "frame_geometry_budget.hpp"
#include "least_geometry.hpp"
#include "pre_render.hpp"
#include "records.hpp"
#include "stroke_geometry.hpp"

namespace hostile_geometry {

using namespace renderer;

// Reads numbers from the fuzz bytes; past the end every read gives 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(byte() << 8 | byte()); }
    uint32_t u32() { return uint32_t{u16()} << 16 | u16(); }
    bool flag() { return byte() & 1; }

    // A number as an ordinary or a hostile frame holds it: small steps, values on a grid of
    // 1/16, any float bit pattern (NaN, infinities, denormals, huge and tiny values) or one of
    // the doubles at the edges of the range.
    double number() {
        switch (byte() % 4) {
            case 0: return static_cast<int8_t>(byte()) / 4.0;
            case 1: return static_cast<int16_t>(u16()) / 16.0;
            case 2: {
                const uint32_t bits = u32();
                float f;
                std::memcpy(&f, &bits, sizeof f);
                return f;
            }
            default: {
                constexpr double kOdd[] = {0.0,
                                           -0.0,
                                           std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<float>::denorm_min(),
                                           std::numeric_limits<double>::denorm_min(),
                                           std::numeric_limits<float>::min(),
                                           std::numeric_limits<float>::max(),
                                           -std::numeric_limits<float>::max(),
                                           std::numeric_limits<double>::max(),
                                           -std::numeric_limits<double>::max(),
                                           1e-300,
                                           1e300,
                                           1e-9,
                                           1e9,
                                           0.5,
                                           1.0};
                return kOdd[byte() % std::size(kOdd)];
            }
        }
    }

    // Mostly a fraction in [0, 1]; else any number.
    double fraction() { return byte() % 4 == 0 ? number() : byte() / 255.0; }

private:
    const uint8_t* data_;
    size_t size_;
};

struct Frame {
    PreRenderInput input;
    int32_t width = 1;  // the output's size in pixels
    int32_t height = 1;
    GeometryBudget budget = kFrameGeometryBudget;
    PathBudget paths_budget;
};

inline PathVertex2 vertex_2d(Bytes& in) {
    PathVertex2 v;
    v.point = {in.number(), in.number()};
    v.in = v.out = v.point;
    if (in.flag()) v.in = v.point + glm::dvec2{in.number(), in.number()};
    if (in.flag()) v.out = v.point + glm::dvec2{in.number(), in.number()};
    return v;
}

inline PathVertex3 vertex_3d(Bytes& in) {
    PathVertex3 v;
    v.point = {in.number(), in.number(), in.number()};
    v.in = v.out = v.point;
    if (in.flag()) v.in = v.point + glm::dvec3{in.number(), in.number(), in.number()};
    if (in.flag()) v.out = v.point + glm::dvec3{in.number(), in.number(), in.number()};
    return v;
}

// Up to eight vertices; one path in thirty-two is long: its vertices again and again, each
// round shifted by a step, up to a few thousand vertices. A closed path repeats its first
// vertex as its last, as the paths from the host do.
template <typename Path, typename Read>
Path path(Bytes& in, Read&& read) {
    Path p;
    p.open = in.flag();
    const uint8_t shape = in.byte();
    const size_t count = 1 + shape % 8;
    for (size_t i = 0; i < count; ++i) p.vertices.push_back(read(in));
    if (shape >= 248) {
        const size_t rounds = 1 + in.u16() % 384;
        const auto step = read(in).point;
        for (size_t r = 1; r <= rounds; ++r) {
            for (size_t i = 0; i < count; ++i) {
                auto v = p.vertices[i];
                const auto shift = step * static_cast<double>(r);
                v.point += shift;
                v.in += shift;
                v.out += shift;
                p.vertices.push_back(v);
            }
        }
    }
    if (!p.open) p.vertices.push_back(p.vertices.front());
    return p;
}

// The width graph in the editor's form: x from 0 to 1 in order, y = 1 - width factor,
// handles relative to their point. One frame in sixteen takes x as any number, which the
// pre-render refuses when the graph is out of order or not finite.
inline std::vector<PathVertex2> width_graph(Bytes& in) {
    const bool any_x = in.byte() % 16 == 0;
    const size_t count = 2 + in.byte() % 5;
    std::vector<double> xs(count);
    for (double& x : xs) x = any_x ? in.number() : in.byte() / 255.0;
    if (!any_x) {
        std::sort(xs.begin(), xs.end());
        xs.front() = 0.0;
        xs.back() = 1.0;
    }
    std::vector<PathVertex2> graph(count);
    for (size_t i = 0; i < count; ++i) {
        graph[i].point = {xs[i], in.fraction()};
        if (in.flag()) {
            graph[i].in = {-in.fraction(), in.number()};
            graph[i].out = {in.fraction(), in.number()};
        }
    }
    return graph;
}

// The sphere pen's path-to-screen matrix: a camera looking down z at paths some distance
// in front of it, a plain scale, or sixteen numbers of any kind.
inline glm::dmat4 path_to_screen(Bytes& in, int32_t width, int32_t height) {
    const uint8_t kind = in.byte() % 4;
    if (kind == 0 || kind == 1) {
        const double w = width, h = height, d = kind == 0 ? 1000.0 : std::abs(in.number());
        glm::dmat4 viewport(1.0), projection(0.0), view(1.0);
        viewport[0][0] = w / 2;
        viewport[1][1] = h / 2;
        viewport[3][0] = w / 2;
        viewport[3][1] = h / 2;
        projection[0][0] = 2 * d / w;
        projection[1][1] = 2 * d / h;
        projection[2][2] = 1.0;
        projection[3][2] = -0.002 * d;
        projection[2][3] = 1.0;
        view[3] = glm::dvec4{-w / 2, -h / 2, kind == 0 ? d : in.number(), 1.0};
        return viewport * projection * view;
    }
    if (kind == 2) return glm::dmat4(in.number());
    glm::dmat4 m(0.0);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m[c][r] = in.number();
    return m;
}

// Orders that satisfy the pre-render's consistency rules: a permutation of the paths.
inline std::vector<uint64_t> permutation(Bytes& in, size_t n) {
    std::vector<uint64_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    for (size_t i = n; i > 1; --i) std::swap(order[i - 1], order[in.byte() % i]);
    return order;
}

// The rectangle the host asks for: mostly none, where every dash is laid; else the whole
// output, a window of up to 256 pixels anywhere within 2^21 pixels of the origin (mostly
// off the paths, so that their dashes are passed over), or any four integers, an empty or
// inverted rectangle included.
inline std::optional<IntRect> output_request(Bytes& in, int32_t width, int32_t height) {
    switch (in.byte() % 4) {
        case 0: return std::nullopt;
        case 1: return IntRect{0, 0, width, height};
        case 2: {
            const int32_t left = static_cast<int16_t>(in.u16()) * 64, top = static_cast<int16_t>(in.u16()) * 64;
            return IntRect{left, top, left + 1 + in.byte(), top + 1 + in.byte()};
        }
        default: {
            const auto any = [&in] { return static_cast<int32_t>(in.u32()); };
            const int32_t left = any(), top = any(), right = any();
            return IntRect{left, top, right, any()};
        }
    }
}

// Mostly the frame budget; one frame in four gets a budget of 2^6 to 2^21 vertices, at which
// the coarsened frames and the refusal come within a fuzzer's reach.
inline GeometryBudget frame_budget(Bytes& in) {
    const uint8_t choice = in.byte();
    if (choice % 4 != 1) return kFrameGeometryBudget;
    const uint64_t vertices = uint64_t{1} << (6 + (choice >> 2) % 16);
    return {vertices, 4 * vertices, vertices / 2, 64 * vertices};
}

// Mostly the paths' budget; one frame in four gets a few pieces, dash positions, paths and
// vertices, at which the thinning of every kind and the refusal come within a fuzzer's reach.
inline PathBudget paths_budget(Bytes& in) {
    const uint8_t choice = in.byte();
    PathBudget budget;
    if (choice % 4 != 1) return budget;
    budget.pieces = 1 + in.byte() % 64;
    budget.dash_steps = 1 + in.u16() % 4096;
    budget.paths = 1 + in.byte() % 16;
    budget.vertices = 2 + in.u16() % 2048;
    return budget;
}

inline Frame decode(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    Frame f;
    PreRenderInput& p = f.input;
    p.pen_shape = static_cast<PenShape>(1 + in.byte() % 3);
    const bool sphere = p.pen_shape == PenShape::Sphere;
    // The sphere pen has no cap choice: the pre-render gets 0, as from the effect.
    p.cap = sphere ? static_cast<LineCap>(0) : static_cast<LineCap>(1 + in.byte() % 3);
    p.join = static_cast<LineJoin>(1 + in.byte() % 3);
    p.cap_limit = in.number();
    p.join_limit = in.number();
    p.path_tolerance = in.number();
    p.width_tolerance = in.number();
    p.trim_multiple_paths = in.flag() ? TrimMultiplePaths::Individually : TrimMultiplePaths::Simultaneously;
    p.width_scope = scope_from_popup(in.byte() % 6);
    p.gradient_scope = scope_from_popup(in.byte() % 6);
    p.reverse_draw_order = in.flag();
    if (in.flag()) p.dash = Dash{in.number(), in.number(), in.number()};
    f.width = 1 + in.u16() % 8192;
    f.height = 1 + in.u16() % 8192;
    if (sphere) p.path_to_screen = path_to_screen(in, f.width, f.height);
    p.thickness_graph = width_graph(in);

    // Mostly up to four paths, sometimes five to fifteen.
    const uint8_t path_count = in.byte();
    const size_t paths = path_count < 250 ? path_count % 5 : 5 + (path_count - 250) * 2;
    for (size_t i = 0; i < paths; ++i) {
        if (sphere) {
            p.paths_3d.push_back(path<Path3>(in, vertex_3d));
        } else {
            p.paths.push_back(path<Path2>(in, vertex_2d));
        }
        p.path_configs.push_back(PathConfig{in.number(), in.byte()});
    }
    const bool individually = p.trim_multiple_paths == TrimMultiplePaths::Individually;
    const size_t trims = individually ? 1 + in.byte() % 2 : paths;
    for (size_t i = 0; i < trims; ++i) p.trims.push_back(Trim{in.fraction(), in.fraction(), in.number()});
    p.path_progression_order = permutation(in, paths);
    if (individually) {
        // The trim order may name a path more than once.
        for (size_t i = 0; i < paths; ++i) p.trim_order.push_back(in.byte() % paths);
    }
    // Read last, so that the frames saved before keep their paths and settings; past the end
    // of the bytes there is no request and the frame has its whole budgets.
    p.output_request = output_request(in, f.width, f.height);
    f.budget = frame_budget(in);
    f.paths_budget = paths_budget(in);
    return f;
}

template <typename Vec>
bool finite(const Vec& v) {
    for (int i = 0; i < Vec::length(); ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// The first property the frame's geometry breaks, or nothing.
inline std::optional<std::string> geometry_fault(const PreRenderData& data, const BudgetedGeometry& budgeted,
                                                 const GeometryBudget& budget) {
    const StrokeGeometry& g = budgeted.geometry;
    if (exceeded_quantity(geometry_size(g), budget)) return "geometry past the frame budget";
    if (budgeted.refusal && budgeted.notice) return "a refused frame was also coarsened";
    if (budgeted.notice.has_value() != (budgeted.tolerance_scale > 1.0)) return "the coarsening and its notice disagree";
    if (budgeted.refusal) {
        const GeometryBudget size = geometry_size(g);
        if (size.vertices != 0 || size.indices != 0 || size.patches != 0) return "a refused frame kept geometry";
        return std::nullopt;
    }
    const size_t paths = data.path_configs.size();
    for (const CircleVertex& v : g.circle_vertices) {
        if (!finite(v.position)) return "round-pen vertex not finite";
        if (!std::isfinite(v.t)) return "round-pen gradient coordinate not finite";
        if (v.z_index >= paths) return "round-pen drawing order past the paths";
    }
    for (const SphereVertex& v : g.sphere_vertices) {
        if (!finite(v.position)) return "sphere-pen vertex not finite";
        if (!std::isfinite(v.t)) return "sphere-pen gradient coordinate not finite";
    }
    if (g.line_vertices.size() % 3 != 0) return "flat-pen vertices not whole triangles";
    for (const LineVertex& v : g.line_vertices) {
        if (!finite(v.position)) return "flat-pen vertex not finite";
        if (v.patch_index >= g.patches.size()) return "flat-pen patch index out of range";
    }
    for (const BilinearPatch& b : g.patches) {
        if (!finite(b.c0) || !finite(b.c1) || !finite(b.c2) || !finite(b.c3) || !std::isfinite(b.c4) ||
            !std::isfinite(b.c5))
            return "flat-pen patch not finite";
        if (!std::isfinite(b.t0) || !std::isfinite(b.t1)) return "flat-pen gradient coordinate not finite";
        if (b.z_index >= paths) return "flat-pen drawing order past the paths";
    }
    if (g.indices.size() % 3 != 0) return "indices not whole triangles";
    const size_t vertices = g.circle_vertices.size() + g.sphere_vertices.size();
    for (uint32_t i : g.indices) {
        if (i >= vertices) return "index out of range";
    }
    auto runs_ok = [](const std::vector<uint64_t>& starts, size_t end) {
        return !starts.empty() && std::is_sorted(starts.begin(), starts.end()) && starts.back() == end;
    };
    if (!runs_ok(g.index_run_starts, g.indices.size())) return "index runs out of order";
    if (!runs_ok(g.line_vertex_run_starts, g.line_vertices.size())) return "line-vertex runs out of order";
    return std::nullopt;
}

struct Outcome {
    std::optional<std::string> fault;  // the first broken property
    PenShape pen = PenShape::Round;
    uint64_t vertices = 0;  // of the frame's geometry
    bool coarsened = false;  // drawn at raised tolerances to fit its budget
    bool refused = false;    // past its budget at every tolerance
    bool thinned = false;        // pieces or dashes left out for the paths' budget
    bool paths_refused = false;  // its paths past their budget
};

// The first property the pre-render's answer to the paths' budget breaks, or nothing.
template <typename Piece>
std::optional<std::string> budget_fault(const Frame& f, const PreRenderResult& pre, const std::vector<Piece>& pieces) {
    if (pre.message && pre.message->size() > kMaxUserMessageBytes) return "a message too long for the return message";
    const PreRenderInput& in = f.input;
    const PathCounts counts = in.pen_shape == PenShape::Sphere ? count_paths(in.paths_3d) : count_paths(in.paths);
    const bool past = paths_refusal(counts, f.paths_budget).has_value();
    if (pre.err == kPathBudgetErr && pre.message) {
        // Paths within their budget may still be refused for the geometry their pieces need
        // whatever the tolerance.
        const bool least = pre.message->find(" at any tolerance, over the ") != std::string::npos;
        if (!past && !least) return "paths within their budget refused";
        return std::nullopt;
    }
    if (pre.err) return std::nullopt;
    if (past) return "paths past their budget not refused";
    if (pieces.size() > f.paths_budget.pieces) return "pieces past the budget";
    return std::nullopt;
}

// The geometry's threads and spare memory, kept for the whole run as the effect keeps them
// while it is loaded.
inline GeometryContext& run_context() {
    static GeometryContext* context = new GeometryContext();
    return *context;
}

// Runs the frame the bytes hold through pre-render and the frame's geometry.
inline Outcome run(const uint8_t* data, size_t size) {
    const Frame f = decode(data, size);
    Outcome out;
    out.pen = f.input.pen_shape;
    Timer timer;
    const PreRenderResult pre = pre_render(f.input, timer, f.paths_budget);
    const PreRenderData& d = pre.data;
    out.fault = f.input.pen_shape == PenShape::Sphere ? budget_fault(f, pre, d.trimmed_paths_3d)
                                                      : budget_fault(f, pre, d.trimmed_paths);
    if (out.fault) return out;
    if (pre.err) {
        if (!d.trimmed_paths.empty() || !d.trimmed_paths_3d.empty()) out.fault = "a refused input kept pieces";
        out.paths_refused = pre.message.has_value();
        return out;
    }
    out.thinned = pre.message.has_value();
    if (pre.rect.left > pre.rect.right || pre.rect.top > pre.rect.bottom) out.fault = "bounds inverted";
    for (const auto& piece : d.trimmed_paths)
        if (piece.path_index >= d.path_configs.size()) out.fault = "piece names no path";
    for (const auto& piece : d.trimmed_paths_3d)
        if (piece.path_index >= d.path_configs.size()) out.fault = "piece names no path";
    if (out.fault) return out;
    const BudgetedGeometry budgeted =
        assemble_within_budget(d, f.width, f.height, timer, {f.budget, std::nullopt, &run_context()});
    out.fault = geometry_fault(d, budgeted, f.budget);
    // A frame drawn never holds less than the least its pieces make at any tolerance, or the
    // frames refused for that count could have been drawn.
    if (!out.fault && !budgeted.refusal) {
        const GeometryBudget least = least_frame_geometry(d, coarsening_scale(kMaxFrameCoarsenings), false);
        const GeometryBudget drawn = geometry_size(budgeted.geometry);
        if (least.vertices > drawn.vertices || least.indices > drawn.indices || least.patches > drawn.patches ||
            least.bytes > drawn.bytes) {
            out.fault = "geometry below its least count";
        }
    }
    out.coarsened = budgeted.notice.has_value();
    out.refused = budgeted.refusal.has_value();
    out.vertices = geometry_size(budgeted.geometry).vertices;
    return out;
}

}  // namespace hostile_geometry
