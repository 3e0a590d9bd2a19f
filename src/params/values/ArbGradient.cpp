/*
 * Reads, writes, samples and interpolates the colour-gradient value. Stops are written by
 * write_stored under a header claiming their byte count and read back through StoredView, with
 * stops of non-finite position dropped; Set_Opacity_Gradient_Pt skips the same stops, so its index
 * matches the reader's vector. Sampling sorts a copy by position and walks to the stops around the
 * asked position; interpolation pairs stops by index. GradientArb_Handler takes only interpolation
 * and passes every other callback to the generic byte handler.
 */
#include "ArbGradient.hpp"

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

GradientArgb color_of(const ArbGradientPt& stop) { return {stop.alpha, stop.red, stop.green, stop.blue}; }

float lerp_float(float a, float b, float t) { return a + (b - a) * t; }

// The position is blended in single precision and widened back, so a blended stop's position
// carries float rounding.
ArbGradientPt lerp_stop(const ArbGradientPt& a, const ArbGradientPt& b, float t) {
    const float position = lerp_float(static_cast<float>(a.position), static_cast<float>(b.position), t);
    return {position, lerp_float(a.alpha, b.alpha, t), lerp_float(a.red, b.red, t), lerp_float(a.green, b.green, t),
            lerp_float(a.blue, b.blue, t)};
}

// A stop of the other gradient's colour at this stop's place, for a stop without partner.
ArbGradientPt partner_from(const std::vector<ArbGradientPt>& other, const ArbGradientPt& stop) {
    // Sampled with smoothing on; c is alpha, red, green, blue, the order of the stop's own colour
    // fields.
    const GradientArgb c =
        Get_Gradient_Color_At_Position(static_cast<uint32_t>(other.size()), other.data(), stop.position, 1);
    return {stop.position, c[0], c[1], c[2], c[3]};
}

}  // namespace

PF_Err Set_Arb_Gradient(const PF_HandleSuite1* suite, PF_Handle* handle, uint32_t n, const ArbGradientPt* stops) {
    if (!suite || !handle || !stops || n == 0 || n > kMaxGradientStops) return PF_Err_BAD_CALLBACK_PARAM;
    const GradientStoredHeader header{n * static_cast<uint32_t>(kGradientStopSize)};
    return write_stored<GradientForm>(suite, handle, header, stops, n);
}

PF_Err Replace_Arb_Gradient(const PF_HandleSuite1* suite, PF_Handle* handle, uint32_t n,
                            const ArbGradientPt* stops) {
    if (!handle) return PF_Err_BAD_CALLBACK_PARAM;
    PF_Handle fresh = nullptr;
    if (PF_Err err = Set_Arb_Gradient(suite, &fresh, n, stops)) return err;
    Arb_Replace(suite, handle, fresh);
    return PF_Err_NONE;
}

std::vector<ArbGradientPt> CreateGradientStdVecFromArb(const PF_HandleSuite1* suite, PF_Handle handle) {
    std::vector<ArbGradientPt> stops;
    ArbLock lock(suite, handle);
    if (!lock.locked()) return stops;
    const StoredView<GradientForm> stored(lock);
    stops.reserve(stored.count());
    for (uint64_t i = 0; i < stored.count(); ++i) {
        const ArbGradientPt stop = stored.record(i);
        // A stop without a finite position has no place on the gradient and would break
        // every sort by position.
        if (std::isfinite(stop.position)) stops.push_back(stop);
    }
    return stops;
}

// Counts only finite positions, as the reader does: on stored positions 0, NaN and 0.5, index 1
// sets the stop at 0.5, stored record 2. The record is rewritten in place, so the handle stays the
// same.
PF_Err Set_Opacity_Gradient_Pt(const PF_HandleSuite1* suite, PF_Handle handle, int index, float alpha) {
    if (!suite || !handle) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    ArbLock lock(suite, handle);
    if (!lock.locked() || index < 0) return PF_Err_INVALID_INDEX;
    const StoredView<GradientForm> stored(lock);
    int64_t remaining = index;
    for (uint64_t i = 0; i < stored.count(); ++i) {
        ArbGradientPt stop = stored.record(i);
        if (!std::isfinite(stop.position)) continue;
        if (remaining-- == 0) {
            stop.alpha = alpha;
            stored.set_record(i, stop);
            return PF_Err_NONE;
        }
    }
    return PF_Err_INVALID_INDEX;
}

// Works on a sorted copy without non-finite positions; stable sorting keeps stored order among
// equal positions, and the later of them wins because each reached stop overwrites the colour.
// Past the last stop its colour holds.
GradientArgb Get_Gradient_Color_At_Position(uint32_t count, const ArbGradientPt* stops, double position,
                                            unsigned char smooth) {
    if (!stops || count == 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<ArbGradientPt> sorted(stops, stops + count);
    std::erase_if(sorted, [](const ArbGradientPt& s) { return !std::isfinite(s.position); });
    if (sorted.empty()) return {0.0f, 0.0f, 0.0f, 0.0f};
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ArbGradientPt& a, const ArbGradientPt& b) { return a.position < b.position; });

    // Before the first stop (or at no position at all) its colour holds; blending from
    // the previous position 0 would divide by zero for a first stop at 0.
    if (!(position >= sorted.front().position)) return color_of(sorted.front());

    GradientArgb color = color_of(sorted.front());
    // Always overwritten on the first pass, because the early return leaves position at or past
    // the first stop.
    double previous = 0.0;
    for (const ArbGradientPt& stop : sorted) {
        if (position >= stop.position) {
            color = color_of(stop);
            previous = stop.position;
            continue;
        }
        // Reached only with stop.position > position >= previous, so the divisor is positive.
        // Stops at 0.2 and 0.6 sampled at 0.4 give u = 0.2 / 0.4 = 0.5.
        const double u = (position - previous) / (stop.position - previous);
        const GradientArgb next = color_of(stop);
        if (smooth) {
            for (int c = 0; c < 4; ++c) color[c] = lerp_float(color[c], next[c], static_cast<float>(u));
        } else if (u >= 0.5) {
            color = next;
        }
        break;
    }
    return color;
}

PF_Err Arb_Gradient_Interpolate(const PF_HandleSuite1* suite, double t, PF_Handle* left, PF_Handle* right,
                                PF_Handle* result) {
    if (!left || !right) return PF_Err_BAD_CALLBACK_PARAM;
    const std::vector<ArbGradientPt> l = CreateGradientStdVecFromArb(suite, *left);
    const std::vector<ArbGradientPt> r = CreateGradientStdVecFromArb(suite, *right);
    // The longer side sets the count. With two left stops and three right, index 2 pairs the right
    // stop with a left stop at the same position, sampled from the left gradient, so only its
    // colour moves over time.
    const size_t count = std::max(l.size(), r.size());
    // Two empty values store nothing and return 0, even without a result pointer.
    if (count == 0) return PF_Err_NONE;
    if (!result) return PF_Err_BAD_CALLBACK_PARAM;

    const float tf = static_cast<float>(t);
    std::vector<ArbGradientPt> blended;
    blended.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const ArbGradientPt a = i < l.size() ? l[i] : partner_from(l, r[i]);
        const ArbGradientPt b = i < r.size() ? r[i] : partner_from(r, l[i]);
        blended.push_back(lerp_stop(a, b, tf));
    }
    if (blended.size() > kMaxGradientStops) return PF_Err_OUT_OF_MEMORY;
    return Set_Arb_Gradient(suite, result, static_cast<uint32_t>(blended.size()), blended.data());
}

PF_Err GradientArb_Handler(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    if (!extra) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // Every callback but interpolation goes to the generic handler, which checks in_data itself.
    if (extra->which_function != PF_Arbitrary_INTERP_FUNC) return Arb_Handler(in_data, extra);
    if (!in_data) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    PF_ArbInterpArgs& args = extra->u.interp_func_params;
    return Arb_Gradient_Interpolate(suites.HandleSuite1(), args.tF, &args.left_arbH, &args.right_arbH, args.interpPH);
}
