/*
 * Turns a frame's outcome into the tool's words. refusal_words picks the failing command's message
 * with the effect's name stripped, or the no-GPU note, or the meaning of the code, and always
 * appends the code. nothing_drawn first checks the output's alpha inside the rectangle the
 * pre-render reported. Only when nothing is there does it call the caller's causes callback,
 * choosing the first reason that applies.
 */
#include "frame_words.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render_progress.hpp"
#include "word_list.hpp"

namespace render_tool {

namespace {

// The effect puts its renderer's messages after its own name.
constexpr std::string_view kEffectPrefix = "Zarnic Pro: ";

constexpr const char* kNoGpu =
    "no usable GPU: the plug-in could not open a WebGPU device (is Mesa's Vulkan driver installed? scripts/setup "
    "installs it)";

// A rectangle with no pixels, such as left 0 to right 0, or any inverted one.
bool empty(const PF_LRect& r) { return r.right <= r.left || r.bottom <= r.top; }

std::string without_prefix(std::string message) {
    // rfind at position 0 tests only for a leading prefix, so the effect's name elsewhere in a
    // message stays.
    if (message.rfind(kEffectPrefix, 0) == 0) message.erase(0, kEffectPrefix.size());
    return message;
}

std::string rect_text(const PF_LRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") to (" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

}  // namespace

std::string error_words(PF_Err err) {
    switch (err) {
        case PF_Err_OUT_OF_MEMORY: return "out of memory, or the GPU's work failed";
        case PF_Err_INTERNAL_STRUCT_DAMAGED: return "the plug-in failed";
        case PF_Err_INVALID_INDEX: return "a parameter index out of range";
        case PF_Err_UNRECOGNIZED_PARAM_TYPE: return "a parameter of an unknown type";
        case PF_Err_INVALID_CALLBACK: return "a host callback the plug-in needs is missing";
        case PF_Err_BAD_CALLBACK_PARAM: return "a host suite the plug-in needs is missing or refused its arguments";
        case PF_Interrupt_CANCEL: return "cancelled";
        case PF_Err_CANNOT_PARSE_KEYFRAME_TEXT: return "keyframe text that cannot be read";
        case A_Err_MISSING_SUITE: return "a host suite the plug-in needs is missing";
        default: return "the plug-in failed";
    }
}

std::string failure_message(const FrameResult& result) {
    if (result.ok()) return "";
    // A failed pre-render is the reason itself; its render command never mattered.
    if (result.pre_render != PF_Err_NONE) return result.pre_render_message;
    // A render command repeats the pre-render's warning; that is not why it failed.
    return result.render_message == result.pre_render_message ? "" : result.render_message;
}

std::string refusal_words(const FrameResult& result, bool gpu_usable) {
    // The code shown is the pre-render's if it failed, else the render's, matching the message
    // failure_message picks.
    const PF_Err err = result.pre_render != PF_Err_NONE ? result.pre_render : result.render;
    std::string words = without_prefix(failure_message(result));
    // With no GPU device, the no-GPU note replaces any message the plug-in left.
    if (!gpu_usable) words = kNoGpu;
    if (words.empty()) words = error_words(err);
    return words + " (error " + std::to_string(err) + ")";
}

std::string setup_failure(const PF_OutData& global_out, PF_Err err) {
    // return_msg is a fixed array that may fill up without a terminator, so strnlen keeps the read
    // inside it.
    const std::string message(global_out.return_msg, strnlen(global_out.return_msg, sizeof global_out.return_msg));
    const std::string code = "(error " + std::to_string(err) + ")";
    return message.empty() ? "failed to set up " + code : "failed to set up: " + without_prefix(message) + " " + code;
}

std::string outside_composition(double seconds, double duration) {
    if (seconds < 0) return "before the composition's start";
    // The end itself counts as outside, since frames lie in [0, duration): with a duration of 2,
    // 2.0 seconds is after the end.
    if (seconds >= duration) return "after the composition's end (" + format_seconds(duration) + " s)";
    return "";
}

bool transparent(const sim::World& world, const PF_LRect& rect) {
    const PF_LayerDef& def = world.def();
    // Clamps the rectangle to the world, so a rect from (-5, -5) to (10, 10) on an 8 x 8 world
    // scans 0..8 on each axis.
    const A_long left = std::max<A_long>(rect.left, 0), right = std::min<A_long>(rect.right, def.width);
    const A_long top = std::max<A_long>(rect.top, 0), bottom = std::min<A_long>(rect.bottom, def.height);
    for (A_long y = top; y < bottom; ++y)
        for (A_long x = left; x < right; ++x)
            if (world.channel(x, y, 0) != 0.0) return false;
    return true;
}

std::string nothing_drawn(const FrameResult& result, const std::function<EmptyFrameCauses()>& causes) {
    // A failed frame, or one without an output world, has nothing to explain.
    if (!result.ok() || !result.output) return "";
    if (result.no_paths) {
        const PF_LayerDef& out = result.output->def();
        // Without paths the output is the layer's own pixels; if any of them show, there is no
        // warning.
        if (!transparent(*result.output, {0, 0, out.width, out.height})) return "";
        // causes is called only once a warning is certain.
        const std::string lacks = causes().missing_paths;
        return lacks.empty() ? "the effect found no paths to stroke" : lacks;
    }
    // The effect draws only inside the rectangle its pre-render reported.
    if (!empty(result.result_rect) && !transparent(*result.output, result.result_rect)) return "";
    // Strokes exist but the frame's part of them is empty, so their full bounds say where they
    // went.
    if (empty(result.result_rect) && !empty(result.max_result_rect))
        return "the strokes lie outside the frame, at " + rect_text(result.max_result_rect);
    const EmptyFrameCauses c = causes();
    // With no bounds at all, the first matching cause wins, in the order trimmed, dashes, then
    // paths without length.
    if (empty(result.max_result_rect)) {
        if (c.trimmed_away) return "the strokes are trimmed away";
        if (c.dashes_without_length) return "the dashes have no length (\"Dash\" is 0)";
        if (!c.without_length.empty()) return "nothing is left to stroke: " + c.without_length;
        return "nothing is left to stroke";
    }
    // Values that hide every stroke are all listed, joined by "and", rather than only the first.
    std::vector<std::string> reasons;
    if (c.zero_width) reasons.push_back("\"Stroke Width\" is 0");
    if (c.zero_opacity) reasons.push_back("\"Master Opacity\" is 0 %");
    if (c.transparent_solid) reasons.push_back("the \"Solid Color\" is transparent (its alpha is 0)");
    if (c.transparent_gradient) reasons.push_back("every stop of the \"Color Gradient\" is transparent (alpha 0)");
    if (!reasons.empty()) return sim::word_list(reasons, "and");
    // The fallback when the bounds reach the frame but no value explains why no pixel was drawn.
    return "the strokes pass beside the frame, or are too thin or too faint to show (their bounds, " +
           rect_text(result.max_result_rect) + ", reach into it)";
}

}  // namespace render_tool
