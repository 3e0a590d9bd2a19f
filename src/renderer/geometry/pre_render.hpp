// The renderer's entry for the host's pre-render command: checks and clamps the frame's
// input, trims and dashes its paths, and bounds what will be drawn.
#pragma once

#include "records.hpp"
#include "timer.hpp"

namespace renderer {

// Code reported when the input breaks one of its consistency rules.
inline constexpr Err kInvalidInputErr = kErrInternalStructDamaged;

// Returns the bounds of all strokes in output pixels and the data the render command
// draws. An input that yields no piece gives an all-zero result; one that breaks its
// consistency rules gives an all-zero result with `err` and `error` set. Paths whose
// width or coordinates are not finite draw nothing. Times its steps on `timer`.
PreRenderResult pre_render(const PreRenderInput& input, Timer& timer);

}  // namespace renderer
