#include "frame_words.hpp"

#include "render_progress.hpp"

namespace render_tool {

namespace {

// The effect puts its renderer's messages after its own name.
constexpr std::string_view kEffectPrefix = "Zarnic Pro: ";

constexpr const char* kNoGpu =
    "no usable GPU: the plug-in could not open a WebGPU device (is Mesa's Vulkan driver installed? scripts/setup "
    "installs it)";

bool empty(const PF_LRect& r) { return r.right <= r.left || r.bottom <= r.top; }

std::string without_prefix(std::string message) {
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
    if (result.pre_render != PF_Err_NONE) return result.pre_render_message;
    // A render command repeats the pre-render's warning; that is not why it failed.
    return result.render_message == result.pre_render_message ? "" : result.render_message;
}

std::string refusal_words(const FrameResult& result, bool gpu_usable) {
    const PF_Err err = result.pre_render != PF_Err_NONE ? result.pre_render : result.render;
    std::string words = without_prefix(failure_message(result));
    if (!gpu_usable) words = kNoGpu;
    if (words.empty()) words = error_words(err);
    return words + " (error " + std::to_string(err) + ")";
}

std::string outside_composition(double seconds, double duration) {
    if (seconds < 0) return "before the composition's start";
    if (seconds >= duration) return "after the composition's end (" + format_seconds(duration) + " s)";
    return "";
}

std::string nothing_drawn(const FrameResult& result, const std::function<bool()>& trimmed_away) {
    if (!result.ok() || !empty(result.result_rect)) return "";
    if (!empty(result.max_result_rect))
        return "the strokes lie outside the frame, at " + rect_text(result.max_result_rect);
    return trimmed_away() ? "the strokes are trimmed away" : "nothing is left to stroke";
}

}  // namespace render_tool
