// How a frame's geometry is assembled: the budget it is held to, its tolerances, the room
// made at once, its cull window, and where its threads and spare memory come from.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "geometry_context.hpp"
#include "geometry_lists.hpp"
#include "round_pen.hpp"

namespace renderer {

// What an attempt got through before it stopped at its budget: the pieces it drew, left out or
// stopped part way, and their path vertices, from which the whole frame's size at its
// tolerances is foreseen. Added to from every thread.
struct AttemptProgress {
    std::atomic<uint64_t> pieces{0};
    std::atomic<uint64_t> path_vertices{0};

    template <typename Piece>
    void count(const Piece& piece) {
        pieces.fetch_add(1, std::memory_order_relaxed);
        path_vertices.fetch_add(piece.vertices.size(), std::memory_order_relaxed);
    }
};

// Both flattening tolerances are multiplied by `tolerance_scale`. With a budget, assembly
// stops after the first piece that takes the geometry past it (the caller sees that from the
// sizes). `reserve`, when given, is room made in the lists at once. `cull_window`, when
// given, is the frame's: the round pen leaves out what it certainly culls, and the sphere pen
// winds the pieces wholly inside it outwards, to be drawn culled. `context`, when given, lends
// its threads and its spare lists and plans; without one the frame is assembled on the
// calling thread alone, into fresh memory. The pieces of an attempt with a budget take their
// vertices from one allowance of the budget's vertices (vertex_allowance.hpp); an attempt that
// passes the budget on several threads gives its shares' lists back unjoined.
struct AssemblyOptions {
    const GeometryBudget* budget = nullptr;
    double tolerance_scale = 1.0;
    const GeometryBudget* reserve = nullptr;
    std::optional<CullWindow> cull_window;
    GeometryContext* context = nullptr;
    // When given, told what the attempt got through (with a budget).
    AttemptProgress* progress = nullptr;
    // When given (by path index), the paths whose pieces are left out: they draw nothing
    // (paths_drawing_nothing).
    const std::vector<bool>* left_out_paths = nullptr;
};

}  // namespace renderer
