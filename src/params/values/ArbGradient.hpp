// The colour-gradient value: its stored form (u32 byte count, the stops, a zero byte),
// the default gradient, the accessors that read and write it through host handles, its
// plain RGB sampling and its keyframe interpolation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host_arb.h"
#include "host_effect.h"
#include "host_handles.h"
#include "records.hpp"

static_assert(offsetof(ArbGradientPt, position) == 0);
static_assert(offsetof(ArbGradientPt, alpha) == 8);
static_assert(offsetof(ArbGradientPt, red) == 12);
static_assert(offsetof(ArbGradientPt, green) == 16);
static_assert(offsetof(ArbGradientPt, blue) == 20);

// The stored form: this header, the stops, a closing zero byte.
struct GradientStoredHeader {
    uint32_t byte_count;  // bytes of the stops that follow
};
static_assert(sizeof(GradientStoredHeader) == 4);
static_assert(offsetof(GradientStoredHeader, byte_count) == 0);

inline constexpr uint64_t kGradientHeaderSize = sizeof(GradientStoredHeader);
inline constexpr uint64_t kGradientStopSize = sizeof(ArbGradientPt);
// Far beyond any gradient a user builds, and small enough that the 32-bit byte count of
// the stored form cannot overflow. Writers store no more, readers read no more.
inline constexpr uint32_t kMaxGradientStops = 65536;

struct GradientForm {
    using Header = GradientStoredHeader;
    using Record = ArbGradientPt;
    static uint64_t claimed_bytes(const Header& h) { return h.byte_count; }
    static constexpr bool kClosingZero = true;
    static constexpr uint64_t kMaxRecords = kMaxGradientStops;
};

inline constexpr std::array<ArbGradientPt, 4> defaultGrad = {{
    {0.0, 1.0f, 1.0f, 0.0f, 0.0f},
    {0.33, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.66, 1.0f, 0.0f, 0.0f, 1.0f},
    {1.0, 1.0f, 1.0f, 0.0f, 0.0f},
}};

// A colour as alpha, red, green, blue: the layout of a stop's colour.
using GradientArgb = std::array<float, 4>;

// Stores the n stops as a new handle through `handle`; the handle held there before is
// not disposed of. Nothing is stored, and 516 returned, for no stops, a missing suite or
// pointer, or more than kMaxGradientStops; 4 when the handle cannot be made.
PF_Err Set_Arb_Gradient(const PF_HandleSuite1* suite, PF_Handle* handle, uint32_t n, const ArbGradientPt* stops);

// Replaces the value `handle` holds with the n stops: the new handle is made first, and
// the old one is disposed of only once that succeeded. On failure the old value stays.
PF_Err Replace_Arb_Gradient(const PF_HandleSuite1* suite, PF_Handle* handle, uint32_t n,
                            const ArbGradientPt* stops);

// The stops of the value in stored order: as many whole stops as the count claims and
// the handle really holds, at most kMaxGradientStops of them. Stops without a finite
// position are left out.
std::vector<ArbGradientPt> CreateGradientStdVecFromArb(const PF_HandleSuite1* suite, PF_Handle handle);

// Sets the opacity of stop `index`, counted as CreateGradientStdVecFromArb returns the
// stops. 512 for a missing suite or handle; 513 when the handle cannot be locked or the
// index lies outside the stops.
PF_Err Set_Opacity_Gradient_Pt(const PF_HandleSuite1* suite, PF_Handle handle, int index, float alpha);

// The colour at `position`, blended linearly between the neighbouring stops when
// `smooth` is non-zero, else taken from the nearer one.
GradientArgb Get_Gradient_Color_At_Position(uint32_t count, const ArbGradientPt* stops, double position,
                                            unsigned char smooth);

// The gradient between two keys: stops paired by stored index, each side's missing
// stops sampled from the other gradient. The result is stored as a new handle through
// `result`. 516 for a missing left or right pointer.
PF_Err Arb_Gradient_Interpolate(const PF_HandleSuite1* suite, double t, PF_Handle* left, PF_Handle* right,
                                PF_Handle* result);

PF_Err GradientArb_Handler(PF_InData* in_data, PF_ArbParamsExtra* extra);
