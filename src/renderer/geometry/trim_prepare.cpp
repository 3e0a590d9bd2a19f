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

}  // namespace renderer
