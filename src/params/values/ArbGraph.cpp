#include "ArbGraph.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ArbGeneric.hpp"
#include "ArbHandles.hpp"
#include "ArbLock.hpp"
#include "StoredForm.hpp"
#include "host_suite_handler.h"

namespace {

// The smallest gap in x the constraints keep between neighbouring points.
constexpr double kMinPointGap = 0.001;

struct Tangent {
    float x;
    float y;
};

// The user's handle, shortened along its own direction until it reaches at most as far
// in x as the neighbouring point; all in single precision as the editor draws it.
Tangent limit_to_neighbour(double user_x, double user_y, double point_x, double neighbour_x) {
    const float ux = static_cast<float>(user_x);
    const float uy = static_cast<float>(user_y);
    const float angle = std::atan2(uy, ux);
    const float user_length = std::sqrt(ux * ux + uy * uy);
    const float gap = std::fabs(static_cast<float>(neighbour_x) - static_cast<float>(point_x));
    const float length = std::min(std::fabs(gap / std::cos(angle)), user_length);
    Tangent t{length * std::cos(angle), length * std::sin(angle)};
    // The single-precision angle of an axis-aligned handle is a hair off, so its cosine
    // or sine is not exactly zero: a straight-up out-handle would come out pointing a
    // little left and count as invalid. Each component stays on the user's side.
    t.x = ux >= 0.0f ? std::max(t.x, 0.0f) : std::min(t.x, 0.0f);
    t.y = uy >= 0.0f ? std::max(t.y, 0.0f) : std::min(t.y, 0.0f);
    return t;
}

// Scales the tangent so that its tip stays within x 0..1; the end points' inner
// tangents are only kept from passing x 1.
Tangent keep_within_borders(Tangent t, double point_x, bool check_left_border) {
    const float x = static_cast<float>(point_x);
    const float tip = x + t.x;
    float scale = 1.0f;
    if (check_left_border && tip < 0.0f) {
        scale = (0.0f - x) / t.x;
    } else if (tip > 1.0f) {
        scale = (1.0f - x) / t.x;
    }
    scale = std::min(scale, 1.0f);
    return {t.x * scale, t.y * scale};
}

float lerp_float(double a, double b, float t) {
    const float fa = static_cast<float>(a);
    return fa + (static_cast<float>(b) - fa) * t;
}

ArbGraphPt lerp_point(const ArbGraphPt& a, const ArbGraphPt& b, float t) {
    ArbGraphPt out = a;  // flags, reserved word and padding come from the left key
    out.vertex = lerp_vertex(a.vertex, b.vertex, t);
    out.copy_x = lerp_float(a.copy_x, b.copy_x, t);
    out.copy_y = lerp_float(a.copy_y, b.copy_y, t);
    out.user_in_x = lerp_float(a.user_in_x, b.user_in_x, t);
    out.user_in_y = lerp_float(a.user_in_y, b.user_in_y, t);
    out.user_out_x = lerp_float(a.user_out_x, b.user_out_x, t);
    out.user_out_y = lerp_float(a.user_out_y, b.user_out_y, t);
    return out;
}

// Orders by x with points whose x is not a number last, so that sorting stays a strict
// weak ordering whatever the stored bytes hold.
bool x_less(const ArbGraphPt& a, const ArbGraphPt& b) {
    if (std::isnan(a.vertex.x)) return false;
    if (std::isnan(b.vertex.x)) return true;
    return a.vertex.x < b.vertex.x;
}

}  // namespace

PF_Err Set_Arb_Graph(const PF_HandleSuite1* suite, PF_Handle* handle, uint32_t count, const ArbGraphPt* points) {
    if (!suite || !handle || !points || count == 0 || count > kMaxGraphPoints) return PF_Err_BAD_CALLBACK_PARAM;
    const GraphStoredHeader header{kGraphFormatVersion, count * static_cast<uint32_t>(kGraphPointSize)};
    return write_stored<GraphForm>(suite, handle, header, points, count);
}

PF_Err Replace_Arb_Graph(const PF_HandleSuite1* suite, PF_Handle* handle, uint32_t count, const ArbGraphPt* points) {
    if (!handle) return PF_Err_BAD_CALLBACK_PARAM;
    PF_Handle fresh = nullptr;
    if (PF_Err err = Set_Arb_Graph(suite, &fresh, count, points)) return err;
    Arb_Replace(suite, handle, fresh);
    return PF_Err_NONE;
}

std::vector<ArbGraphPt> CreateGraphStdVecFromArb(const PF_HandleSuite1* suite, PF_Handle handle) {
    std::vector<ArbGraphPt> points;
    ArbLock lock(suite, handle);
    if (!lock.locked()) return points;
    return StoredView<GraphForm>(lock).records();
}

std::vector<ArbGraphPt> CreateGraphStdVecFromArbBlock(const PF_HandleSuite1* suite, void* handle) {
    return CreateGraphStdVecFromArb(suite, static_cast<PF_Handle>(handle));
}

std::vector<ArbGraphPt> CreateReadOnlyGraphStdVecFromArb(const PF_HandleSuite1* suite, PF_Handle handle) {
    std::vector<ArbGraphPt> points = CreateGraphStdVecFromArb(suite, handle);
    for (size_t i = 0; i < points.size(); ++i) {
        if (!points[i].linear) continue;
        points[i].vertex.tan_out_x = points[i].vertex.tan_out_y = 0.0;
        if (i + 1 < points.size()) points[i + 1].vertex.tan_in_x = points[i + 1].vertex.tan_in_y = 0.0;
    }
    return points;
}

std::vector<PF_PathVertex> CreateVertexStdVecFromArb(const PF_HandleSuite1* suite, PF_Handle handle) {
    const std::vector<ArbGraphPt> points = CreateGraphStdVecFromArb(suite, handle);
    std::vector<PF_PathVertex> vertices;
    vertices.reserve(points.size());
    for (const ArbGraphPt& p : points) vertices.push_back(p.vertex);
    return vertices;
}

PF_PathVertex lerp_vertex(const PF_PathVertex& a, const PF_PathVertex& b, float t) {
    return {lerp_float(a.x, b.x, t),           lerp_float(a.y, b.y, t),
            lerp_float(a.tan_in_x, b.tan_in_x, t), lerp_float(a.tan_in_y, b.tan_in_y, t),
            lerp_float(a.tan_out_x, b.tan_out_x, t), lerp_float(a.tan_out_y, b.tan_out_y, t)};
}

PF_PathVertex Get_Vertex_At_Position(uint32_t count, const ArbGraphPt* points, double x) {
    if (!points || count == 0) return PF_PathVertex{};
    std::vector<ArbGraphPt> sorted(points, points + count);
    std::stable_sort(sorted.begin(), sorted.end(), x_less);

    // Before the first point (or at no x at all) the first vertex holds; blending from
    // the previous x 0 would divide by zero for a first point at 0.
    PF_PathVertex result = sorted.front().vertex;
    if (!(x >= sorted.front().vertex.x)) return result;
    double previous_x = 0.0;
    for (const ArbGraphPt& p : sorted) {
        if (x >= p.vertex.x) {
            result = p.vertex;
            previous_x = p.vertex.x;
            continue;
        }
        // Only reached with p.x > x >= previous_x: the divisor is positive.
        const double fraction = (x - previous_x) / (p.vertex.x - previous_x);
        return lerp_vertex(result, p.vertex, static_cast<float>(fraction));
    }
    return result;
}

bool CheckForInvalidPathVertexValues(const ArbGraphPt& point) {
    return point.vertex.tan_out_x < 0.0 || point.vertex.tan_in_x > 0.0 || point.user_in_x > 0.0 ||
           point.user_out_x < 0.0;
}

bool CheckForInvalidVertexValuesVector(const std::vector<ArbGraphPt>& points) {
    return std::any_of(points.begin(), points.end(), CheckForInvalidPathVertexValues);
}

void ApplyConstraints(std::vector<ArbGraphPt>& points) {
    const size_t n = points.size();
    if (n < 2) return;
    points.front().vertex.x = points.front().copy_x = 0.0;
    points.back().vertex.x = points.back().copy_x = 1.0;

    // Each inner point keeps the minimum gap to its corrected left neighbour and leaves
    // room for the points to its right.
    for (size_t i = 1; i + 1 < n; ++i) {
        const double lowest = points[i - 1].vertex.x + kMinPointGap;
        const double highest = 1.0 - kMinPointGap * static_cast<double>(n - 1 - i);
        const double x = std::min(highest, std::max(lowest, points[i].vertex.x));
        points[i].vertex.x = points[i].copy_x = x;
    }

    for (size_t i = 0; i < n; ++i) {
        ArbGraphPt& p = points[i];
        const bool first = i == 0;
        const bool last = i + 1 == n;
        if (!first) {
            Tangent in = limit_to_neighbour(p.user_in_x, p.user_in_y, p.vertex.x, points[i - 1].vertex.x);
            in = keep_within_borders(in, p.vertex.x, !last);
            p.vertex.tan_in_x = in.x;
            p.vertex.tan_in_y = in.y;
        }
        if (!last) {
            Tangent out = limit_to_neighbour(p.user_out_x, p.user_out_y, p.vertex.x, points[i + 1].vertex.x);
            out = keep_within_borders(out, p.vertex.x, !first);
            p.vertex.tan_out_x = out.x;
            p.vertex.tan_out_y = out.y;
        }
    }
}

PF_Err Arb_Graph_Interpolate(const PF_HandleSuite1* suite, double t, PF_Handle* left, PF_Handle* right,
                             PF_Handle* result) {
    if (!left || !right) return PF_Err_BAD_CALLBACK_PARAM;
    std::vector<ArbGraphPt> points = CreateGraphStdVecFromArb(suite, *left);
    if (points.empty()) return PF_Err_NONE;
    const std::vector<ArbGraphPt> right_points = CreateGraphStdVecFromArb(suite, *right);
    const float tf = static_cast<float>(t);
    const size_t common = std::min(points.size(), right_points.size());
    for (size_t i = 0; i < common; ++i) points[i] = lerp_point(points[i], right_points[i], tf);
    if (!result || !suite) return PF_Err_NONE;
    if (points.size() > kMaxGraphPoints) return PF_Err_OUT_OF_MEMORY;
    return Set_Arb_Graph(suite, result, static_cast<uint32_t>(points.size()), points.data());
}

PF_Err Arb_Flatten_Graph(const PF_HandleSuite1* suite, PF_Handle* handle, void* buffer, uint64_t buffer_size) {
    if (!handle || !buffer) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (!*handle) return PF_Err_NONE;
    ArbLock lock(suite, *handle);
    if (!lock.locked() || lock.size() != buffer_size) return PF_Err_OUT_OF_MEMORY;
    if (buffer_size != 0) std::memcpy(buffer, lock.data(), buffer_size);
    // The flattened bytes carry the version they are written in; a value too short to
    // hold a header is copied as it is and will be refused when read back.
    if (buffer_size >= kGraphHeaderSize) {
        GraphStoredHeader header;
        std::memcpy(&header, buffer, sizeof header);
        header.version = kGraphFormatVersion;
        std::memcpy(buffer, &header, sizeof header);
    }
    return PF_Err_NONE;
}

PF_Err Arb_UnFlatten_Graph(const PF_HandleSuite1* suite, PF_Handle* handle, const void* flat, uint64_t size) {
    if (!flat || size < kGraphHeaderSize || !handle) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    GraphStoredHeader header;
    std::memcpy(&header, flat, sizeof header);
    const uint64_t points_end = kGraphHeaderSize + static_cast<uint64_t>(header.byte_count);
    if (header.version != kGraphFormatVersion || header.byte_count % kGraphPointSize != 0 ||
        header.byte_count / kGraphPointSize > kMaxGraphPoints || (size != points_end && size != points_end + 1)) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    if (!suite) return PF_Err_BAD_CALLBACK_PARAM;
    return Arb_MakeFromBytes(suite, flat, size, handle);
}

PF_Err GraphArb_Handler(PF_InData* in_data, PF_OutData* /*out_data*/, PF_ArbParamsExtra* extra) {
    if (!extra) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const PF_FunctionSelector which = extra->which_function;
    if (which != PF_Arbitrary_FLATTEN_FUNC && which != PF_Arbitrary_UNFLATTEN_FUNC &&
        which != PF_Arbitrary_INTERP_FUNC) {
        return Arb_Handler(in_data, extra);
    }
    if (!in_data) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const PF_HandleSuite1* suite = suites.HandleSuite1();
    if (which == PF_Arbitrary_FLATTEN_FUNC) {
        PF_ArbFlattenArgs& args = extra->u.flatten_func_params;
        return Arb_Flatten_Graph(suite, &args.arbH, args.flat_dataPV, args.buf_sizeLu);
    }
    if (which == PF_Arbitrary_UNFLATTEN_FUNC) {
        PF_ArbUnflattenArgs& args = extra->u.unflatten_func_params;
        return Arb_UnFlatten_Graph(suite, args.arbPH, args.flat_dataPV, args.buf_sizeLu);
    }
    PF_ArbInterpArgs& args = extra->u.interp_func_params;
    return Arb_Graph_Interpolate(suite, args.tF, &args.left_arbH, &args.right_arbH, args.interpPH);
}
