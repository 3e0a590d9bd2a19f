#include "SmartRender.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "ArbGradient.hpp"
#include "CopyGradients.hpp"
#include "EffectCommands.hpp"
#include "FrameGradients.hpp"
#include "GlobalData.hpp"
#include "GradientProcess.hpp"
#include "HostFrameOutput.hpp"
#include "ParamCheckoutMutex.hpp"
#include "ParamIndex.hpp"
#include "PreRenderHandoff.hpp"
#include "ReturnMessage.hpp"
#include "SceneGamma.hpp"
#include "ZarnicPro_Err.hpp"
#include "host_handles.h"
#include "host_param_suites.h"
#include "gpu_gradients.hpp"
#include "host_suite_scoper.h"
#include "output_bytes.hpp"
#include "render.hpp"
#include "timer.hpp"

namespace {

constexpr int32_t kColorModeGradient = 2;

PF_Err checkout(PF_InData* in_data, int index, PF_ParamDef& def) {
    return in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time, in_data->time_step,
                                         in_data->time_scale, &def);
}

// Checks the definition in again, whatever its checkout gave; the checkout's error comes
// first, a check-in error counts only without one.
PF_Err checkout_and_checkin(PF_InData* in_data, int index, PF_ParamDef& def) {
    const PF_Err err = checkout(in_data, index, def);
    const PF_Err checkin = in_data->inter.checkin_param(in_data->effect_ref, &def);
    return err ? err : checkin;
}

// The arbitrary-data parameters are checked out where they are read, under their lock.
bool read_separately(int index) {
    return index == PARAM_ZARNICNESS_GRAPH || index == PARAM_LIGHT_NAME_PREFIX || index == PARAM_COLOR_GRADIENT;
}

renderer::ColorSpace color_space_of(const PF_ParamDef* params) {
    return static_cast<renderer::ColorSpace>(params[PARAM_COLOR_SPACE].u.pd.value - 1);
}

float frame_gamma(PF_InData* in_data, const PF_ParamDef* params) {
    return gamma_factor_for_mode(params[PARAM_GAMMA_MODE].u.pd.value, params[PARAM_GAMMA_FACTOR].u.fs_d.value,
                                 [in_data] { return GetSceneGamma(in_data); });
}

double fixed_to_double(PF_Fixed value) { return value / 65536.0; }

// The renderer copies bit depth x width / 2 bytes into every output row; a world whose
// rows are shorter than that (a host that disagrees with itself about the depth) would be
// overrun.
bool output_holds_depth(const PF_LayerDef& out, int bit_depth) {
    return out.width >= 0 && out.height >= 0 &&
           int64_t{out.rowbytes} >= int64_t{out.width} * static_cast<int64_t>(renderer::output_pixel_bytes(bit_depth));
}

}  // namespace

PF_Err InitGradVector(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* /*extra*/, PF_ParamDef* params,
                      GradientPeriod& period) {
    AEFX_SuiteScoper<PF_HandleSuite1> handle_suite(in_data, kPFHandleSuite, kPFHandleSuiteVersion, out_data);
    // Held until the gradient is prepared: the render threads read the stored gradient one
    // at a time, as the pre-render threads read the width graph.
    std::lock_guard<std::mutex> lock(param_checkout_mutex);
    PF_ParamDef& def = params[PARAM_COLOR_GRADIENT];
    def = PF_ParamDef{};
    PF_Err err = checkout(in_data, PARAM_COLOR_GRADIENT, def);
    std::vector<ArbGradientPt> stops;
    if (!err) stops = CreateGradientStdVecFromArb(handle_suite.get(), def.u.arb_d.value);
    // The stored value stays as the project holds it; only the drawn copy is made sane.
    clamp_gradient_colors(stops);
    const PF_Err checkin = in_data->inter.checkin_param(in_data->effect_ref, &def);
    if (!err) err = checkin;

    GradientSettings settings;
    settings.repeat_mode = params[PARAM_GRADIENT_REPEAT_MODE].u.pd.value;
    settings.cycle = static_cast<float>(fixed_to_double(params[PARAM_GRADIENT_CYCLE].u.ad.value) / 360.0);
    settings.repeat = static_cast<float>(params[PARAM_GRADIENT_REPEAT].u.fs_d.value);
    settings.color_space = color_space_of(params);
    settings.blending = static_cast<float>(params[PARAM_GRADIENT_BLENDING].u.fs_d.value / 100.0);
    settings.gamma = frame_gamma(in_data, params);
    settings.hue_shift = static_cast<float>(fixed_to_double(params[PARAM_HUE_SHIFT].u.ad.value));
    period = prepare_gradient(std::move(stops), settings);
    return err;
}

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
    renderer::WGPUContext* context = global_context(in_data);
    // A device lost since the last frame is rebuilt here, so that a session outlives it.
    if (!context) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (!context->recover()) {
        if (!context->unusable_words.empty()) show_effect_message(out_data, context->unusable_words);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    if (!extra || !extra->input || !extra->cb) return PF_Err_BAD_CALLBACK_PARAM;

    Timer timer;
    timer.start("SmartRender()");
    timer.start("PF_CHECKOUT_PARAM()");
    PF_ParamDef params[PARAM_COUNT] = {};
    PF_Err err = PF_Err_NONE;
    for (int i = 1; i < PARAM_COUNT && !err; ++i) {
        if (!read_separately(i)) err = checkout_and_checkin(in_data, i, params[i]);
    }

    timer.stop_start("AEFX_SuiteScoper()");
    AEFX_SuiteScoper<PF_ColorParamSuite1> color_suite(in_data, kPFColorParamSuite, kPFColorParamSuiteVersion1,
                                                      out_data);
    AEFX_SuiteScoper<PF_AngleParamSuite1> angle_suite(in_data, kPFAngleParamSuite, kPFAngleParamSuiteVersion1,
                                                      out_data);

    timer.stop_start("checkout_output()");
    PF_EffectWorld* input_world = nullptr;
    PF_EffectWorld* output_world = nullptr;
    void* const ref = in_data->effect_ref;
    if (!err) err = extra->cb->checkout_layer_pixels(ref, PARAM_INPUT, &input_world);
    if (!err) err = extra->cb->checkout_output(ref, &output_world);
    if (!err && output_world && !output_holds_depth(*output_world, extra->input->bitdepth)) {
        err = PF_Err_BAD_CALLBACK_PARAM;
    }
    log_if_error(err, "SmartRender checkout", in_data);

    if (output_world) {
        // Cleared only when nothing failed: a failed frame is reported, never half-written.
        if (!err) err = in_data->utils->fill(ref, nullptr, nullptr, output_world);

        timer.stop_start("populate RenderInput");
        renderer::RenderInput render_input;
        render_input.bit_depth = extra->input->bitdepth;
        render_input.gamma_factor = 1.0f;
        const bool repeater = params[PARAM_ENABLE_REPEATER].u.bd.value != 0;
        const bool gradient_mode = params[PARAM_COLOR_MODE].u.pd.value == kColorModeGradient;

        std::vector<ArbGradientPt> solid_stops;
        GradientPeriod period;
        PF_FpLong copy_cycle = 0.0;
        if (repeater && !err)
            err = angle_suite->PF_GetFloatingPointValueFromAngleDef(ref, &params[PARAM_REPEATER_GRADIENT_CYCLE],
                                                                    &copy_cycle);
        if (!gradient_mode) {
            PF_PixelFloat solid{0.0f, 0.0f, 0.0f, 0.0f};
            if (!err) err = color_suite->PF_GetFloatingPointColorFromColorDef(ref, &params[PARAM_SOLID_COLOR], &solid);
            if (err) solid = {0.0f, 0.0f, 0.0f, 0.0f};
            solid_stops = {{0.5, solid.alpha, solid.red, solid.green, solid.blue}};
        } else if (!err) {
            err = InitGradVector(in_data, out_data, extra, params, period);
        }

        // Without the repeater the one gradient is copy 0's.
        CopyGradientSettings copies;
        copies.copies = 1;
        if (repeater) {
            copies.copies = gradient_copy_count(params[PARAM_TOTAL_COPIES].u.sd.value);
            copies.opacity_factor = params[PARAM_REPEATER_OPACITY_PERCENT].u.fs_d.value / 100.0;
            copies.cycle = copy_cycle;
            PF_FpLong copy_hue = 0.0;
            if (!err)
                err = angle_suite->PF_GetFloatingPointValueFromAngleDef(ref, &params[PARAM_REPEATER_HUE_SHIFT],
                                                                        &copy_hue);
            copies.hue_shift = err ? 0.0f : static_cast<float>(copy_hue);
        }
        const double master_opacity = params[PARAM_MASTER_OPACITY].u.fs_d.value;
        // The copies' gradients into the render input, or the words that refuse them. Built
        // only for a frame that is drawn: one copied through or already failed needs none.
        const auto build_gradients = [&]() -> std::optional<std::string> {
            if (!gradient_mode) {
                apply_master_opacity(solid_stops, master_opacity);
                render_input.gradients = build_copy_gradients(solid_stops, nullptr, copies);
                return std::nullopt;
            }
            // A per-copy cycle finishes every copy after the first with its own cycle.
            FrameGradients gradients = build_frame_gradients(period, master_opacity, copies,
                                                             repeater && copy_cycle != 0.0, renderer::MAX_GRADIENT_STOPS);
            render_input.tiled = std::move(gradients.tiled);
            render_input.gradients = std::move(gradients.lists);
            return std::move(gradients.refusal);
        };
        render_input.gamma_factor = frame_gamma(in_data, params);
        render_input.color_space = color_space_of(params);

        timer.stop_start("renderer::render()");
        const auto* handoff = static_cast<const PreRenderHandoff*>(extra->input->pre_render_data);
        if (handoff && handoff->warnings.parametric_shape) set_parametric_shape_warning(out_data);
        if (handoff && handoff->data) {
            if (err) {
                log_error("SmartRender renderer::render() - " + enumerate_pf_err(err), in_data, input_world,
                          output_world);
            } else {
                // Gradients that cannot fit the GPU are refused before the strokes are built.
                std::optional<std::string> message = build_gradients();
                err = message ? PF_Err_INTERNAL_STRUCT_DAMAGED
                              : renderer::render(*context, *handoff->data, render_input,
                                                 host_frame_output(in_data, out_data, *output_world), message, timer);
                if (message) set_return_message(out_data, effect_message(*message));
                if (err)
                    log_error("SmartRender renderer::render() - " + (message ? *message : enumerate_pf_err(err)),
                              in_data, input_world, output_world);
            }
        } else if (input_world && !err) {
            // The input lands where the output's origin says the layer's corner is.
            const PF_LRect source{-in_data->output_origin_x, -in_data->output_origin_y,
                                  output_world->width - in_data->output_origin_x,
                                  output_world->height - in_data->output_origin_y};
            err = in_data->utils->copy(ref, input_world, output_world, &source, nullptr);
        }
    }

    timer.stop();
    timer.stop();
    print((timer.to_string() + "\n").c_str());
    return err;
}
