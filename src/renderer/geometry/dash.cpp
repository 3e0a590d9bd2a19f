#include "dash.hpp"

#include <cmath>

namespace renderer {

double wrap_into_period(double x, double period) {
    if (!std::isfinite(x) || !(period > 0.0)) {
        return 0.0;
    }
    // fmod is exact, unlike x - floor(x / period) * period for large |x|.
    double r = std::fmod(x, period);
    if (r < 0.0) {
        r += period;
    }
    return r < period ? r : 0.0;
}

PreparedDash prepare_dash(const std::optional<Dash>& dash) {
    if (!dash) {
        return {};
    }
    if (!std::isfinite(dash->dash) || !std::isfinite(dash->gap) || !std::isfinite(dash->offset)) {
        return {true, std::nullopt};
    }
    double length = dash->dash > 0.0 ? dash->dash : 0.0;
    double gap = dash->gap > 0.0 ? dash->gap : 0.0;
    double offset = dash->offset;
    if (length == 0.0) {
        // Only gaps: nothing at all is drawn. Neither dash nor gap: no dashing.
        return {gap != 0.0, std::nullopt};
    }
    if (length + gap < kMinDashPeriod) {
        const double scale = kMinDashPeriod / (length + gap);
        length *= scale;
        gap *= scale;
        offset *= scale;
    }
    const double period = length + gap;
    if (!std::isfinite(period)) {
        // Lengths near the largest double have no usable period.
        return {true, std::nullopt};
    }
    return {false, DashPattern{length, period, wrap_into_period(offset, period)}};
}

DashPositions dash_positions_meeting(double a, double b, const DashRange& range, const DashPattern& pattern) {
    // Dash k covers [k·period + phase, k·period + phase + dash]; it meets [a, b] when
    // (a - phase - dash) / period <= k <= (b - phase) / period, and it starts before the range's
    // end only while k <= (span - phase) / period. One position more on each side absorbs rounding.
    const double span = (range.to - range.from) * range.length;
    const double first = std::floor((a - range.phase - pattern.dash) / pattern.period) - 1.0;
    const double last = std::min(std::ceil((b - range.phase) / pattern.period),
                                 std::ceil((span - range.phase) / pattern.period)) +
                        1.0;
    return {std::max(-1.0, first), last};
}

}  // namespace renderer
