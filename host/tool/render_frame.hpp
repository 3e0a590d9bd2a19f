// One frame through the plug-in as a host renders it: the SmartFX pre-render command, then
// the render command into an output world, with the effect's messages collected.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host_effect.h"
#include "sim_effect.hpp"
#include "sim_world.hpp"

namespace render_tool {

struct FrameResult {
    PF_Err pre_render = PF_Err_NONE;
    PF_Err render = PF_Err_NONE;
    bool rendered = false;              // the render command was sent
    std::vector<std::string> messages;  // the effect's return messages, in order
    // The return message each command left; empty when it left none.
    std::string pre_render_message;
    std::string render_message;
    // What pre-render reported: the part of the output the effect draws into (the
    // request's part of max_result_rect) and all it could draw.
    PF_LRect result_rect{};
    PF_LRect max_result_rect{};
    double pre_render_seconds = 0.0;
    double render_seconds = 0.0;

    bool ok() const { return pre_render == PF_Err_NONE && render == PF_Err_NONE && rendered; }
};

// A frame's steps as a host sees them from outside the effect: the pre-render command, the
// render command, its output checked out (from then on the effect builds its geometry and
// draws on the GPU, which the host cannot tell apart), the output's rows copied through
// the host's iterate suite (the read-back), and the host's own encoding of the file.
enum class FrameStep { PreRender, Render, Drawing, ReadBack, Encoding };

// Told of each step as it begins, on the thread that renders, and of each row of the
// read-back as it is copied, on the iterate suite's workers (several at once).
struct FrameWatch {
    std::function<void(FrameStep)> step;
    std::function<void()> row_copied;
};

// Renders `fx` at its current time into `output`, the input layer's pixels being `input`
// (same size and depth). `inspect`, when given, sees the pre-render data after the render
// command; the data is freed before returning.
using PreRenderInspector = std::function<void(void* pre_render_data)>;
FrameResult render_frame(sim::EffectHost& host, sim::Instance& fx, sim::World& input, sim::World& output,
                         const PreRenderInspector& inspect = {}, const FrameWatch& watch = {});

}  // namespace render_tool
