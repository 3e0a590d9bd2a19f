// What the tool says about a frame in words: why the plug-in refused it, with the code in
// parentheses, and the warnings a user wants before wondering at an empty picture (a time
// outside the composition, a frame where nothing was drawn, and why).
#pragma once

#include <functional>
#include <string>

#include "host_effect.h"
#include "render_frame.hpp"

namespace render_tool {

// "requested texture size 30000 x 30000 exceeds GPU limit of 16384 x 16384 (error 512)":
// the words of the command that failed where it left some, else the code's own.
// `gpu_usable`: the plug-in found a GPU device when it was set up.
std::string refusal_words(const FrameResult& result, bool gpu_usable);

// The message that says why the frame failed: the failing command's, unless it only
// repeats the pre-render's warning; empty when the frame did not fail or the command left
// none.
std::string failure_message(const FrameResult& result);

// "failed to set up (error 4)", with the plug-in's words where its global setup left some
// ("failed to set up: the GPU cannot be opened: ... (error 4)").
std::string setup_failure(const PF_OutData& global_out, PF_Err err);

// What a host error code means, for a failure that came without a message.
std::string error_words(PF_Err err);

// Where a comp time lies against a composition of `duration` seconds, whose frames lie in
// [0, duration): "before the composition's start", "after the composition's end (2 s)", or
// empty inside it.
std::string outside_composition(double seconds, double duration);

// What the effect's values at a frame's time show of why it came out empty; read by the
// caller only when it did.
struct EmptyFrameCauses {
    bool trimmed_away = false;           // "Trim Start" and "Trim End" meet
    bool dashes_without_length = false;  // dashes on with "Dash" 0 (and a gap): all gap
    bool zero_width = false;             // "Stroke Width" 0, and no repeater copy widened
    bool zero_opacity = false;           // "Master Opacity" 0 %
    bool transparent_solid = false;      // "Color Mode" Solid with a "Solid Color" of alpha 0
    bool transparent_gradient = false;   // "Color Mode" Gradient, every stop of alpha 0
    std::string missing_paths;           // what the layer lacks, where the effect found no path
    std::string without_length;          // which paths have no length, where none has
};

// Why a rendered frame shows no stroke, as the clause after "nothing was drawn: ": where
// the effect found no path (the frame is then the layer's own pixels, here transparent),
// what the layer lacks; else from what pre-render reported ("the strokes lie outside the
// frame, at (...)", "the strokes are trimmed away", "the dashes have no length (...)",
// "nothing is left to stroke", with the paths that have no length) or, when the strokes'
// bounds reach into the frame but not a pixel of it was drawn, from the values that explain
// it ("\"Stroke Width\" is 0", ...), else "the strokes pass beside the frame, or are too
// thin or too faint to show". Empty when something was drawn, or the layer's own pixels
// show.
std::string nothing_drawn(const FrameResult& result, const std::function<EmptyFrameCauses()>& causes);

// No pixel of `world` inside `rect` has any alpha.
bool transparent(const sim::World& world, const PF_LRect& rect);

}  // namespace render_tool
