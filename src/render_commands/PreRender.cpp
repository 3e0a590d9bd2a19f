#include <memory>

#include "EffectCommands.hpp"
#include "GlobalData.hpp"
#include "PathAcquisition.hpp"
#include "PreRenderDriver.hpp"
#include "ReturnMessage.hpp"
#include "ScreenTransforms.hpp"
#include "host_layer.h"
#include "host_pf_interface.h"
#include "texture_limit.hpp"

namespace {

// The pre-render command reads paths and matrices as plug-in 0.
constexpr AEGP_PluginID kPluginId = 0;

// The host side of path placement: paths from the composition, the camera's matrices and
// the parent layer's transform, all through the command's own suite handler.
PathSource host_path_source(const PathRequest& request) {
    PathSource source;
    source.acquire = [request](A_long time, std::vector<renderer::Path2>& paths,
                               std::vector<renderer::Path3>& paths_3d) {
        return get_paths(request.in_data, request.extra, *request.suites, kPluginId,
                         A_Time{time, request.in_data->time_scale}, request.mask, request.sphere,
                         request.light_paths, request.light_prefix, paths, paths_3d, request.warnings);
    };
    // The parent layer found with the screen matrices serves every copy's parent transform.
    auto parent = std::make_shared<AEGP_LayerH>(nullptr);
    source.to_screen = [request, parent](glm::dmat4& layer_to_screen, glm::dmat4& world_to_screen, bool& has_parent,
                                         glm::dmat4& layer_to_parent) {
        const PF_Err err = get_to_screen_xforms(request.in_data, *request.suites, kPluginId, request.params,
                                                layer_to_screen, world_to_screen, parent.get(), layer_to_parent);
        has_parent = *parent != nullptr;
        return err;
    };
    source.parent_to_world = [request, parent](A_long time, glm::dmat4& parent_to_world) {
        A_Time comp_time{0, 1};
        PF_Err err = request.suites->PFInterfaceSuite1()->AEGP_ConvertEffectToCompTime(
            request.in_data->effect_ref, time, request.in_data->time_scale, &comp_time);
        A_Matrix4 m{};
        if (!err) err = request.suites->LayerSuite5()->AEGP_GetLayerToWorldXform(*parent, &comp_time, &m);
        parent_to_world = from_host_matrix(m);
        return err;
    };
    return source;
}

}  // namespace

PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra) {
    renderer::WGPUContext* context = global_context(in_data);
    FrameGpu gpu;
    gpu.usable = context && context->ok;
    // A context that could not open its device for want of memory says so with every frame.
    if (context && !gpu.usable && !context->unusable_words.empty()) {
        show_effect_message(out_data, context->unusable_words);
    }
    if (gpu.usable) gpu.max_texture_side = renderer::max_texture_side(*context);
    return pre_render_frame(in_data, out_data, extra, gpu, host_path_source);
}
