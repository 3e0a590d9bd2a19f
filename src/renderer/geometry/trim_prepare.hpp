// Turning a trim as the user set it into the range that the trimming walks.
#pragma once

#include "records.hpp"

namespace renderer {

// A kept range in fractions of the length: 0 <= start <= end <= 2. The part beyond 1
// wraps round onto the beginning.
struct TrimRange {
    double start = 0.0;
    double end = 0.0;
};

// Applies the offset (only its fractional part counts) to the start and end, after
// ordering them. Start and end are limited to [0, 1] first (NaN counts as 0); a trim
// with a non-finite offset keeps nothing.
TrimRange prepare_trim(const Trim& trim);

// Limits to [0, 1] with NaN mapped to 0, so that no NaN reaches the range arithmetic.
double clamp_unit(double x);

}  // namespace renderer
