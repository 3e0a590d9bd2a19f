// The order of gradient stops by position, shared by the sampler and the processing steps.
#pragma once

#include <vector>

#include "records.hpp"

// Stable sort by position. Stops without a position (NaN) go to the end, since NaN has
// no place in an ordering and would break the sort.
void sort_gradient(std::vector<ArbGradientPt>& stops);
