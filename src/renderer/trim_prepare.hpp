// Turning a trim and a dash pattern as the user set them into the ranges and the
// period that the trimming walks.
#pragma once

#include <optional>

#include "records.hpp"

namespace renderer {

// Dash patterns shorter than this (dash + gap, in path units) are scaled up to it, which
// bounds the dashes to ten per path unit.
inline constexpr double kMinDashPeriod = 0.1;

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

// A dash pattern ready for laying out: dash length, period (dash + gap) and the phase
// of the pattern, 0 <= offset < period.
struct DashPattern {
    double dash = 0.0;
    double period = 0.0;
    double offset = 0.0;
};

// What a dash setting asks for.
struct PreparedDash {
    bool draw_nothing = false;          // a dash of length 0 with a gap: every piece is a gap
    std::optional<DashPattern> pattern;  // empty: the paths are trimmed without dashing
};

// Negative lengths count as 0; a dash of 0 with a gap of 0 means no dashing; a pattern
// shorter than kMinDashPeriod is scaled up to it together with its offset. A pattern with
// a non-finite member or period draws nothing.
PreparedDash prepare_dash(const std::optional<Dash>& dash);

// x reduced into [0, period) (period > 0); 0 when x is not finite.
double wrap_into_period(double x, double period);

// Limits to [0, 1] with NaN mapped to 0, so that no NaN reaches the range arithmetic.
double clamp_unit(double x);

}  // namespace renderer
