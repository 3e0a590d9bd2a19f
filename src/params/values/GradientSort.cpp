#include "GradientSort.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Positions order ascending; NaN sorts after everything and ties with itself, which
// keeps the comparison a strict weak ordering.
bool position_less(const ArbGradientPt& a, const ArbGradientPt& b) {
    if (std::isnan(a.position)) return false;
    if (std::isnan(b.position)) return true;
    return a.position < b.position;
}

}  // namespace

void sort_gradient(std::vector<ArbGradientPt>& stops) {
    // A stable sort leaves a sorted list as it is, but still spends a buffer and n log n
    // comparisons on it; the finishing of a gradient sorts lists that mostly are.
    if (std::is_sorted(stops.begin(), stops.end(), position_less)) return;
    std::stable_sort(stops.begin(), stops.end(), position_less);
}
