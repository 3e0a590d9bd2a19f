/*
 * Drives one frame through the effect's SmartFX commands: pre-render, then, only when it succeeds,
 * the render into a fresh output world. Each command is timed and the return message it left is
 * taken and cleared. The watch hears PreRender and Render before each command, Drawing when the
 * output is checked out and ReadBack as rows are iterated, all through callbacks handed to the
 * simulated host.
 */
#include "render_frame.hpp"

#include <chrono>

#include "sim_smart_pre_render.hpp"
#include "sim_smart_render.hpp"

namespace render_tool {

namespace {

using Clock = std::chrono::steady_clock;

std::string take_message(PF_OutData& out, std::vector<std::string>& messages) {
    // Terminates the fixed buffer at its last byte in case the effect filled it, and clears it
    // after reading, so the next command's message is not credited to this one.
    out.return_msg[sizeof out.return_msg - 1] = '\0';
    std::string message = out.return_msg;
    if (!message.empty()) messages.push_back(message);
    out.return_msg[0] = '\0';
    return message;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

FrameResult render_frame(sim::EffectHost& host, sim::Instance& fx, const FrameShape& shape,
                         const InputPixels& input_pixels, const PreRenderInspector& inspect, const FrameWatch& watch) {
    FrameResult result;
    const auto step = [&watch](FrameStep s) {
        if (watch.step) watch.step(s);
    };
    // Every command is routed back through host.send with this instance; the in and out data the
    // caller passes are not used.
    const sim::EffectEntry entry = [&](PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef** params, PF_LayerDef* out,
                                       void* extra) { return host.send(cmd, &fx, params, out, extra); };
    const PF_LRect whole{0, 0, shape.width, shape.height};
    // Cleared so a message left before this frame is not taken for the pre-render's.
    fx.out_data().return_msg[0] = '\0';

    sim::PreRenderCall pre;
    pre.request.rect = whole;
    pre.bit_depth = static_cast<A_short>(shape.bit_depth);
    pre.input_layer.result_rect = whole;
    pre.input_layer.max_result_rect = whole;
    // The input layer is offered as the whole frame, with square pixels and the output's size as
    // its reference size.
    pre.input_layer.par = {1, 1};
    pre.input_layer.ref_width = whole.right;
    pre.input_layer.ref_height = whole.bottom;
    step(FrameStep::PreRender);
    Clock::time_point start = Clock::now();
    result.pre_render = sim::send_smart_pre_render(entry, &fx.in_data(), &fx.out_data(), pre);
    result.pre_render_seconds = seconds_since(start);
    result.pre_render_message = take_message(fx.out_data(), result.messages);
    result.result_rect = pre.output.result_rect;
    result.max_result_rect = pre.output.max_result_rect;
    // Any checkout counts as the effect asking for its input layer, which it does only without
    // paths to stroke.
    result.no_paths = !pre.checkouts.empty();
    if (result.pre_render != PF_Err_NONE) return result;

    sim::World input(shape.width, shape.height, shape.bit_depth);
    if (input_pixels) input_pixels(input);
    result.output = std::make_unique<sim::World>(shape.width, shape.height, shape.bit_depth);
    sim::SmartRenderCall call;
    call.input = &input.def();
    call.output = &result.output->def();
    call.bit_depth = static_cast<A_short>(shape.bit_depth);
    call.pre_render_data = pre.output.pre_render_data;
    call.request = pre.request;
    call.output_checked_out = [&] { step(FrameStep::Drawing); };
    // The rows the effect copies out go through the iterate suite.
    sim::IterationObserver rows;
    if (watch.step) rows.started = [&](A_long) { step(FrameStep::ReadBack); };
    rows.item_done = watch.row_copied;
    step(FrameStep::Render);
    start = Clock::now();
    // The observer is per thread and points at the local `rows`; it is removed on both the normal
    // and the throwing path so no later iteration on this thread reaches it.
    sim::observe_iterations_on_this_thread(&rows);
    try {
        result.render = sim::send_smart_render(entry, &fx.in_data(), &fx.out_data(), call);
    } catch (...) {
        sim::observe_iterations_on_this_thread(nullptr);
        throw;
    }
    sim::observe_iterations_on_this_thread(nullptr);
    result.render_seconds = seconds_since(start);
    result.rendered = true;
    result.render_message = take_message(fx.out_data(), result.messages);
    if (inspect) inspect(pre.output.pre_render_data);
    // The pre-render data stays alive through the render and the inspector, then is freed.
    pre.release();
    return result;
}

}  // namespace render_tool
