// The path stage of the pre-render command: the paths of the frame and of every further
// repeater copy, each acquired at its copy's time, turned, moved by the repeater and by
// "Scene Scale", and, for the sphere pen, the matrix that carries them to the screen.
// The host side (acquisition, matrices, the frame's identity) comes in as functions, so
// that the placement itself holds no host call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "LeftOutCopies.hpp"
#include "RepeaterCopies.hpp"
#include "host_effect.h"
#include "path_budget.hpp"
#include "records.hpp"

// The host calls path placement makes; each returns the host's error code.
struct PathSource {
    // The paths at a layer time: 2D for the 2D pens, 3D for the sphere pen.
    std::function<PF_Err(A_long time, std::vector<renderer::Path2>& paths, std::vector<renderer::Path3>& paths_3d)>
        acquire;
    // Sphere pen: the layer-to-screen and world-to-screen matrices, whether a parent layer
    // is chosen and the layer-to-parent matrix.
    std::function<PF_Err(glm::dmat4& layer_to_screen, glm::dmat4& world_to_screen, bool& has_parent,
                         glm::dmat4& layer_to_parent)>
        to_screen;
    // Sphere pen with a parent layer: the parent's layer-to-world matrix at a layer time.
    std::function<PF_Err(A_long time, glm::dmat4& parent_to_world)> parent_to_world;
    // Mixes bytes into the frame's identity.
    std::function<void(const void* bytes, size_t size)> mix_in;
};

struct PlacementRequest {
    repeater::PlacementValues values;  // `sphere` selects the 3D list; `parent` is found here
    repeater::WidthValues widths;      // the copies' widths, which may leave a copy out
    bool reverse_path_direction = false;
    bool repeater_on = false;
    int32_t total_copies = 1;
    double interval = 0.0;  // "Path Offset Interval (sec)"
    A_long current_time = 0;
    A_u_long time_scale = 1;
    // What the frame's paths may hold, all copies together: a frame foreseen past it is
    // refused before its later copies are acquired.
    renderer::PathBudget budget;
    // The pen, whose least geometry is foreseen with the paths where it could pass the budget.
    PenShape pen = PenShape::Round;
    // How many pieces at most the frame draws each path as where it draws every path whole (no
    // dash, no trim that cuts one short), so that the least geometry of the paths as read is
    // the least the frame makes: 1, or 2 where the trims' offset cuts each in two; 0 where it
    // does not draw them whole. Asked at most once, when that could pass the budget; none: not
    // known.
    std::function<uint32_t()> pieces_per_path;
};

// What placement leaves besides the paths in the input.
struct PlacedPaths {
    std::vector<int32_t> copies;  // copy index of every path of the selected list
    repeater::Placement placement;
    size_t dropped = 0;  // paths left out, with their copies or for coordinates that are not finite
    // The copies left out for compounding past what a frame holds, and the original's paths
    // whose coordinates are not finite.
    repeater::LeftOutCopies left_out;
    // The user's message when the copies' paths were foreseen past the budget; `err` is then
    // set, and the input holds no paths.
    std::optional<std::string> refusal;
};

// Fills `paths` or `paths_3d`, `path_to_screen` and `path_progression_order` of the input.
// Once `err` is set no further host query runs (matrices, mix-ins of the matrices still
// do); the first error is kept. After each copy's acquisition the paths of all copies are
// foreseen from those read so far, and a frame foreseen past the budget is refused at once.
// A copy after the original whose width or placed paths a frame cannot hold (LeftOutCopies.hpp)
// is left out whole; one too wide is not even acquired.
PlacedPaths place_paths(const PlacementRequest& request, const PathSource& source, renderer::PreRenderInput& input,
                        PF_Err& err);
