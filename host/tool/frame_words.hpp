// What the tool says about a frame in words: why the plug-in refused it, with the code in
// parentheses, and the warnings a user wants before wondering at an empty picture (a time
// outside the composition, a frame where nothing was drawn).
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

// What a host error code means, for a failure that came without a message.
std::string error_words(PF_Err err);

// Where a comp time lies against a composition of `duration` seconds, whose frames lie in
// [0, duration): "before the composition's start", "after the composition's end (2 s)", or
// empty inside it.
std::string outside_composition(double seconds, double duration);

// Why a rendered frame shows no stroke although the layer has paths: "the strokes lie
// outside the frame", "the strokes are trimmed away" (`trimmed_away` answers whether trim
// start and end meet at the frame's time; asked only when nothing was left to stroke) or
// "nothing is left to stroke". Empty when the effect drew into the frame or had no paths
// to stroke.
std::string nothing_drawn(const FrameResult& result, const std::function<bool()>& trimmed_away);

}  // namespace render_tool
