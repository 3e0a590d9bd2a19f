#include "trim_prepare.hpp"

#include <cmath>
#include <utility>

namespace renderer {

double clamp_unit(double x) {
    if (!(x > 0.0)) {
        return 0.0;
    }
    return x < 1.0 ? x : 1.0;
}

TrimRange prepare_trim(const Trim& trim) {
    if (!std::isfinite(trim.offset)) {
        return {};
    }
    double offset = trim.offset - std::floor(trim.offset);
    // A tiny negative offset rounds up to exactly 1 here; one whole turn is no turn.
    if (offset >= 1.0) {
        offset = 0.0;
    }
    double start = clamp_unit(trim.start);
    double end = clamp_unit(trim.end);
    if (start > end) {
        std::swap(start, end);
    }
    return {start + offset, end + offset};
}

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

}  // namespace renderer
