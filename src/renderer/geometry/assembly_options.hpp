// How a frame's geometry is assembled: the budget it is held to, its tolerances, the room
// made at once, its cull window, and where its threads and spare memory come from.
#pragma once

#include <optional>

#include "geometry_context.hpp"
#include "geometry_lists.hpp"
#include "round_pen.hpp"

namespace renderer {

// Both flattening tolerances are multiplied by `tolerance_scale`. With a budget, assembly
// stops after the first piece that takes the geometry past it (the caller sees that from the
// sizes). `reserve`, when given, is room made in the lists at once. `cull_window`, when
// given, is the frame's: the round pen leaves out what it certainly culls, and the sphere pen
// winds the pieces wholly inside it outwards, to be drawn culled. `context`, when given, lends
// its threads and its spare lists and plans; without one the frame is assembled on the
// calling thread alone, into fresh memory.
struct AssemblyOptions {
    const GeometryBudget* budget = nullptr;
    double tolerance_scale = 1.0;
    const GeometryBudget* reserve = nullptr;
    std::optional<CullWindow> cull_window;
    GeometryContext* context = nullptr;
};

}  // namespace renderer
