// The width-graph value: its point record, its stored form and the accessors that
// read and write it through host handles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host_effect.h"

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

// Stored form: u32 version (2), u32 byte count (112 x points), the records, a zero byte.
inline constexpr uint32_t kGraphFormatVersion = 2;
inline constexpr size_t kGraphHeaderSize = 8;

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
