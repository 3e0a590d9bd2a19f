// The consistency rules a pre-render input must meet before any of it is read by index.
#pragma once

#include <optional>
#include <string>

#include "records.hpp"

namespace renderer {

// The first rule the input breaks, as the condition that failed; empty when it meets
// them all. In order: the path configs per path, the trim order, the progression order,
// the width profile (at least two points, x from exactly 0 to exactly 1, finite values,
// points in non-decreasing x), then the trims per path.
std::optional<std::string> find_input_fault(const PreRenderInput& input);

}  // namespace renderer
