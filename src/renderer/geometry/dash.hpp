// Dashing: a dash setting made ready for laying out, and the one loop that lays dashes over a
// kept range of a path.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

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

// A stretch of a path by length from its start, in path units: start <= end.
struct Stretch {
    double start = 0.0;
    double end = 0.0;
};

// Every length of a path: a path seen all along.
inline constexpr Stretch kWholePath{-HUGE_VAL, HUGE_VAL};

// One dash over a kept range, in fractions of the path: [start, end] is the whole dash,
// [kept_start, kept_end] the part of it inside the range.
struct DashSpan {
    double start = 0.0;
    double end = 0.0;
    double kept_start = 0.0;
    double kept_end = 0.0;
};

// A range of a path to lay dashes over: [from, to] in fractions of a path of `length` units
// (from <= to <= 2), the dash positions counted from `from` and shifted by `phase` units:
// dash k starts at (k·period + phase)/length + from, for k = -1, 0, 1, ...
struct DashRange {
    double from = 0.0;
    double to = 0.0;
    double length = 0.0;
    double phase = 0.0;
};

// The dash positions [first, last] of `range` whose dashes may meet the stretch [a, b] (in
// units from the range's start): from the last dash that ends before a to the first that
// starts after b, so that rounding cannot lose one. `first` is never below -1.
struct DashPositions {
    double first = -1.0;
    double last = -1.0;
};
DashPositions dash_positions_meeting(double a, double b, const DashRange& range, const DashPattern& pattern);

// How laying the dashes of a range went.
struct DashLaying {
    std::size_t examined = 0;  // dash positions looked at
    bool cut_short = false;    // the budget ran out, or visit stopped it, before the range's end
};

// Calls visit(DashSpan) for every dash of `range` that keeps something and meets one of the
// `seen` stretches (lengths from the path's start, sorted and disjoint; over [0, 2·length]
// for a range past the path's end), in order, until visit returns false or the range ends.
// The positions of dashes that meet no stretch are passed over by arithmetic alone: a dash's
// place depends only on its position k, so those laid are exactly those of the whole range.
// At most `budget` positions are examined.
template <typename Visit>
DashLaying lay_dashes(const DashRange& range, const DashPattern& pattern, std::span<const Stretch> seen,
                      std::size_t budget, Visit&& visit) {
    DashLaying laid;
    const double origin = range.from * range.length;
    double next = -1.0;  // the first position not yet examined
    for (const Stretch& stretch : seen) {
        const DashPositions positions =
            dash_positions_meeting(stretch.start - origin, stretch.end - origin, range, pattern);
        double k = std::max(next, positions.first);
        for (; k <= positions.last; ++k) {
            if (laid.examined == budget) {
                laid.cut_short = true;
                return laid;
            }
            ++laid.examined;
            const double start = (k * pattern.period + range.phase) / range.length + range.from;
            const double end = pattern.dash / range.length + start;
            if (range.from >= end) continue;
            if (start >= range.to) return laid;
            const double kept_start = std::max(range.from, start);
            const double kept_end = std::min(range.to, end);
            // A dash finer than doubles resolve at this distance along the path shrinks to nothing.
            if (!(0.0 <= kept_start && kept_start < kept_end && kept_end <= 2.0)) continue;
            if (!visit(DashSpan{start, end, kept_start, kept_end})) {
                laid.cut_short = true;
                return laid;
            }
        }
        next = std::max(next, k);
    }
    return laid;
}

}  // namespace renderer
