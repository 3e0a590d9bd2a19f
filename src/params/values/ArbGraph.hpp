// The width-graph value: its point record, its stored form and the accessors that
// read and write it through host handles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host_arb.h"
#include "host_effect.h"
#include "host_handles.h"

// One point of the width graph. x runs along the stroke (0..1), y is 1 minus the
// width factor; handles are offsets from the point. The record is stored bytewise in
// project files, so its layout is pinned below and it has no constructor of its own.
struct ArbGraphPt {
    PF_PathVertex vertex;   // effective point and tangents, derived by ApplyConstraints
    int32_t reserved;       // -1 on every created point; never read
    uint8_t mirror;         // 1: the two handles are kept opposite each other
    uint8_t in_dragged_last;  // 1: the in-handle leads when mirroring is switched on
    uint8_t pad0[2];
    double copy_x;
    double copy_y;
    double user_in_x;
    double user_in_y;
    double user_out_x;
    double user_out_y;
    uint8_t linear;  // 1: straight segment to the next point
    uint8_t pad1[7];
};
static_assert(sizeof(PF_PathVertex) == 48);
static_assert(sizeof(ArbGraphPt) == 112);
static_assert(offsetof(ArbGraphPt, vertex) == 0);
static_assert(offsetof(ArbGraphPt, reserved) == 48);
static_assert(offsetof(ArbGraphPt, mirror) == 52);
static_assert(offsetof(ArbGraphPt, in_dragged_last) == 53);
static_assert(offsetof(ArbGraphPt, copy_x) == 56);
static_assert(offsetof(ArbGraphPt, copy_y) == 64);
static_assert(offsetof(ArbGraphPt, user_in_x) == 72);
static_assert(offsetof(ArbGraphPt, user_in_y) == 80);
static_assert(offsetof(ArbGraphPt, user_out_x) == 88);
static_assert(offsetof(ArbGraphPt, user_out_y) == 96);
static_assert(offsetof(ArbGraphPt, linear) == 104);

// Stored form: this header, the point records, a zero byte.
struct GraphStoredHeader {
    uint32_t version;     // kGraphFormatVersion
    uint32_t byte_count;  // bytes of the points that follow (112 each)
};
static_assert(sizeof(GraphStoredHeader) == 8);
static_assert(offsetof(GraphStoredHeader, version) == 0);
static_assert(offsetof(GraphStoredHeader, byte_count) == 4);

inline constexpr uint32_t kGraphFormatVersion = 2;
inline constexpr size_t kGraphHeaderSize = sizeof(GraphStoredHeader);
inline constexpr uint64_t kGraphPointSize = sizeof(ArbGraphPt);
// Far beyond any graph a user builds, and small enough that the 32-bit byte count of
// the stored form cannot overflow. Writers store no more, readers read no more.
inline constexpr uint32_t kMaxGraphPoints = 65536;

struct GraphForm {
    using Header = GraphStoredHeader;
    using Record = ArbGraphPt;
    static uint64_t claimed_bytes(const Header& h) { return h.byte_count; }
    static constexpr bool kClosingZero = true;
    static constexpr uint64_t kMaxRecords = kMaxGraphPoints;
};

// The default handle length is the single-precision 0.1 widened, as the editor writes it.
inline constexpr double kGraphDefaultHandle = static_cast<double>(0.1f);

namespace detail {
constexpr ArbGraphPt make_default_graph_point(double x, bool first, bool last) {
    const double in_x = first ? 0.0 : -kGraphDefaultHandle;
    const double out_x = last ? 0.0 : kGraphDefaultHandle;
    return ArbGraphPt{{x, 0.0, in_x, 0.0, out_x, 0.0}, -1, 1, 0, {0, 0}, x, 0.0,
                      in_x, 0.0, out_x, 0.0, 0, {0, 0, 0, 0, 0, 0, 0}};
}
}  // namespace detail

// The parameter's default: five points at full width, evenly spaced.
inline constexpr std::array<ArbGraphPt, 5> defaultGraph5 = {
    detail::make_default_graph_point(0.0, true, false),
    detail::make_default_graph_point(0.25, false, false),
    detail::make_default_graph_point(0.5, false, false),
    detail::make_default_graph_point(0.75, false, false),
    detail::make_default_graph_point(1.0, false, true),
};

// Stores the points in the stored form as a new handle through `handle`; the handle held
// there before is not disposed of. Nothing is stored, and 516 returned, for a missing
// suite, pointer or points, no points or more than kMaxGraphPoints; 4 when the handle
// cannot be made.
PF_Err Set_Arb_Graph(const PF_HandleSuite1* suite, PF_Handle* handle, uint32_t count, const ArbGraphPt* points);

// Replaces the value `handle` holds with the points: the new handle is made first, and
// the old one is disposed of only once that succeeded. On failure the old value stays.
PF_Err Replace_Arb_Graph(const PF_HandleSuite1* suite, PF_Handle* handle, uint32_t count, const ArbGraphPt* points);

// The points of the value: as many whole records as the byte count claims and the
// handle really holds, at most kMaxGraphPoints of them; empty for a handle that cannot
// be locked or is shorter than the header. The version word is not checked.
std::vector<ArbGraphPt> CreateGraphStdVecFromArb(const PF_HandleSuite1* suite, PF_Handle handle);
std::vector<ArbGraphPt> CreateGraphStdVecFromArbBlock(const PF_HandleSuite1* suite, void* handle);

// The points as drawn and rendered: a linear segment has zero tangents at both its ends.
std::vector<ArbGraphPt> CreateReadOnlyGraphStdVecFromArb(const PF_HandleSuite1* suite, PF_Handle handle);

std::vector<PF_PathVertex> CreateVertexStdVecFromArb(const PF_HandleSuite1* suite, PF_Handle handle);

// The vertex of the graph at x, blended between the neighbouring points (in x order).
PF_PathVertex Get_Vertex_At_Position(uint32_t count, const ArbGraphPt* points, double x);

// a + (b - a) * t for each of the six values, in single precision.
PF_PathVertex lerp_vertex(const PF_PathVertex& a, const PF_PathVertex& b, float t);

// True when a handle points the wrong way: in-handles must not point right, out-handles
// must not point left.
bool CheckForInvalidPathVertexValues(const ArbGraphPt& point);
bool CheckForInvalidVertexValuesVector(const std::vector<ArbGraphPt>& points);

// Puts the end points at x 0 and 1, keeps the inner points apart and in order, and
// derives the effective tangents from the user handles so that no tangent reaches past
// its neighbour in x.
void ApplyConstraints(std::vector<ArbGraphPt>& points);

// The graph between two keys, point by point; left points without a right partner are
// kept as they are. The result is stored as a new handle through `result`. 516 for a
// missing left or right pointer.
PF_Err Arb_Graph_Interpolate(const PF_HandleSuite1* suite, double t, PF_Handle* left, PF_Handle* right,
                             PF_Handle* result);

// Copies the value into the host's buffer, which must have the value's size; the copy
// carries the current format version. The value itself is never written.
PF_Err Arb_Flatten_Graph(const PF_HandleSuite1* suite, PF_Handle* handle, void* buffer, uint64_t buffer_size);

// Makes a new value from flattened bytes. Bytes that are not a version 2 graph with a
// consistent byte count (with or without the closing zero) are refused with 512 and
// nothing is made.
PF_Err Arb_UnFlatten_Graph(const PF_HandleSuite1* suite, PF_Handle* handle, const void* flat, uint64_t size);

PF_Err GraphArb_Handler(PF_InData* in_data, PF_OutData* out_data, PF_ArbParamsExtra* extra);
