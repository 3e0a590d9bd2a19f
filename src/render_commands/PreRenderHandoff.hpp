// The block the pre-render command hands to the host for the render command of the same
// frame: owned by the host from then on, and freed by it through delete_pre_render_data.
#pragma once

#include <optional>

#include "PathAcquisition.hpp"
#include "host_effect.h"
#include "records.hpp"

struct PreRenderHandoff {
    PathExtractionWarnings warnings;
    std::optional<renderer::PreRenderData> data;  // engaged only once the renderer prepared the frame
};

// The host's delete callback for the block; a null block is ignored.
void delete_pre_render_data(void* block);

// Shows the user how to make parametric shapes readable: the message in the return
// message (cut to fit) and the flag that asks the host to display it.
void set_parametric_shape_warning(PF_OutData* out_data);

inline constexpr const char* kParametricShapeMessage =
    "Zarnic Pro can't read vertices from parametric shape presets. In the timeline, expand the shape layer "
    "hierarchy, then right-click Path and choose Convert To Bezier Path.";
