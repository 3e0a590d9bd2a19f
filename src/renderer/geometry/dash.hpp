// Dashing: a dash setting made ready for laying out, and the one loop that lays dashes over a
// kept range of a path.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

#include "records.hpp"

namespace renderer {

// Dash patterns shorter than this (dash + gap, in path units) are scaled up to it, which
// bounds the dashes to ten per path unit.
inline constexpr double kMinDashPeriod = 0.1;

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

// Number of dash positions k = -1, 0, 1, ... worth examining for `span` path units of
// pattern starting at `phase`, at most `budget`.
std::size_t dash_step_count(double span, double phase, double period, std::size_t budget);

// One dash over a kept range, in fractions of the path: [start, end] is the whole dash,
// [kept_start, kept_end] the part of it inside the range.
struct DashSpan {
    double start = 0.0;
    double end = 0.0;
    double kept_start = 0.0;
    double kept_end = 0.0;
};

// Lays the pattern over the range [from, to] of a path of `length` units (fractions, from
// <= to <= 2), the dash positions counted from `from` and shifted by `phase` units: dash k
// starts at (k·period + phase)/length + from, for k = -1, 0, 1, ... Calls visit(DashSpan)
// for every dash that keeps something, in order, until visit returns false or the range
// ends. At most `budget` positions are examined; returns how many were.
template <typename Visit>
std::size_t lay_dashes(double from, double to, double length, const DashPattern& pattern, double phase,
                       std::size_t budget, Visit&& visit) {
    const std::size_t steps = dash_step_count((to - from) * length, phase, pattern.period, budget);
    std::size_t examined = 0;
    for (std::size_t step = 0; step < steps; ++step) {
        const double k = static_cast<double>(step) - 1.0;
        const double start = (k * pattern.period + phase) / length + from;
        const double end = pattern.dash / length + start;
        ++examined;
        if (from >= end) continue;
        if (start >= to) break;
        const double kept_start = std::max(from, start);
        const double kept_end = std::min(to, end);
        // A dash finer than doubles resolve at this distance along the path shrinks to nothing.
        if (!(0.0 <= kept_start && kept_start < kept_end && kept_end <= 2.0)) continue;
        if (!visit(DashSpan{start, end, kept_start, kept_end})) break;
    }
    return examined;
}

}  // namespace renderer
