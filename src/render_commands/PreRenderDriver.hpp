// The pre-render command for one frame: reads the parameters at the frame's time, places
// the paths of every repeater copy, lets the renderer trim and bound the strokes, tells
// the host the output rectangle the frame needs and hands it the prepared data.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "PathAcquisition.hpp"
#include "PathPlacement.hpp"
#include "host_effect.h"
#include "host_params.h"
#include "host_smart_render.h"
#include "host_suite_handler.h"

// What path acquisition needs from the command to read the frame's paths.
struct PathRequest {
    PF_InData* in_data = nullptr;
    PF_PreRenderExtra* extra = nullptr;
    AEGP_SuiteHandler* suites = nullptr;
    PF_ParamDef* params = nullptr;       // the checked-out array of 161 definitions
    std::optional<PF_PathID> mask;       // the "Mask" path's id unless "Use All Masks" is on
    bool sphere = false;
    bool light_paths = false;
    std::string light_prefix;            // empty unless lights are filtered by name
    PathExtractionWarnings* warnings = nullptr;
};

// Builds the host side of path placement (acquisition, screen and parent matrices); the
// frame-identity mix-in is the command's own.
using PathSourceFactory = std::function<PathSource(const PathRequest&)>;

// Sees the renderer's input just before the renderer runs.
using PreRenderInspector = std::function<void(const renderer::PreRenderInput&)>;

// What the command knows of the GPU: whether the global context is usable (without it the
// command answers 512 before reading anything) and the largest texture side its device takes.
// An output wider or higher than that is refused before the host allocates it; without a
// known side nothing is refused.
struct FrameGpu {
    bool usable = false;
    std::optional<uint32_t> max_texture_side;
};

// The whole command.
PF_Err pre_render_frame(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra, const FrameGpu& gpu,
                        const PathSourceFactory& make_source, const PreRenderInspector& inspect = {});

// The paths' times when they are trimmed simultaneously: the per-path offsets, permuted
// by the trim-order modifiers, each given to the path at that place of the progression
// order.
std::vector<A_long> simultaneous_trim_path_times(A_long current_time, A_u_long time_scale, double offset_sec,
                                                 const std::vector<uint64_t>& progression_order,
                                                 renderer::TrimMultiplePaths mode, bool reverse, bool randomize,
                                                 bool increment, uint32_t seed);
