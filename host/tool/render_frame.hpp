// One frame through the plug-in as a host renders it: the SmartFX pre-render command, then,
// once the effect has accepted the frame, the input and output worlds and the render command
// into the output, with the effect's messages collected.
#pragma once

#include <functional>
#include <memory>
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
    // The effect asked for the input layer in its pre-render command, which it does only
    // when it has no paths to stroke: the frame is then the layer's own pixels.
    bool no_paths = false;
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
    // The rendered pixels; made only once the pre-render command accepted the frame.
    std::unique_ptr<sim::World> output;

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

// The worlds of a frame: both have the output's size and depth.
struct FrameShape {
    A_long width = 0;
    A_long height = 0;
    int bit_depth = 8;
};

// Fills the input layer's world with its pixels; without it the layer is transparent.
using InputPixels = std::function<void(sim::World& input)>;

// Renders `fx` at its current time into an output of `shape`. The input and output worlds
// are made after the pre-render command, and not at all when it fails: a frame the effect
// refuses costs no pixels. `inspect`, when given, sees the pre-render data after the render
// command; the data is freed before returning.
using PreRenderInspector = std::function<void(void* pre_render_data)>;
FrameResult render_frame(sim::EffectHost& host, sim::Instance& fx, const FrameShape& shape,
                         const InputPixels& input_pixels = {}, const PreRenderInspector& inspect = {},
                         const FrameWatch& watch = {});

}  // namespace render_tool
