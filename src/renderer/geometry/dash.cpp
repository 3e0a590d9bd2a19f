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

std::size_t dash_step_count(double span, double phase, double period, std::size_t budget) {
    // The last k with a dash start inside the span is below (span - phase) / period;
    // k runs from -1, and one more position absorbs rounding. The ratio is limited before it
    // becomes an integer.
    const double steps = (span - phase) / period + 3.0;
    if (!(steps > 0.0)) {
        return 0;
    }
    const double limit = static_cast<double>(budget);
    return steps < limit ? static_cast<std::size_t>(steps) : budget;
}

}  // namespace renderer
