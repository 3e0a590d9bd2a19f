// The renderer's entry for the host's pre-render command: checks and clamps the frame's
// input, trims and dashes its paths, and bounds what will be drawn.
#pragma once

#include "path_budget.hpp"
#include "records.hpp"
#include "timer.hpp"

namespace renderer {

// Code reported when the input breaks one of its consistency rules.
inline constexpr Err kInvalidInputErr = kErrInternalStructDamaged;
// Code reported when the frame's paths pass their budget, or its pieces the geometry's;
// `message` tells the user why.
inline constexpr Err kPathBudgetErr = kErrInternalStructDamaged;

// Returns the bounds of all strokes in output pixels and the data the render command
// draws. An input that yields no piece gives an all-zero result; one that breaks its
// consistency rules gives an all-zero result with `err` and `error` set, and one whose paths
// pass the budget, or whose pieces make more than the frame's geometry budget at any
// tolerance (least_geometry_refusal), the same with the user's `message` besides. Paths whose width or
// coordinates are not finite draw nothing. What the budget's pieces and dash positions cannot
// hold is left out, and `message` says what. Times its steps on `timer`.
PreRenderResult pre_render(const PreRenderInput& input, Timer& timer, const PathBudget& budget = {});

}  // namespace renderer
