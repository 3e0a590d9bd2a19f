#include "EffectCommands.hpp"
#include "GlobalData.hpp"
#include "PreRenderDriver.hpp"

namespace {

// Paths are read from the composition through the host's layer, stream and path suites.
PathSource host_path_source(const PathAcquisition&) { return PathSource{}; }

}  // namespace

PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra) {
    const renderer::WGPUContext* context = global_context(in_data);
    return pre_render_frame(in_data, out_data, extra, context && context->ok, host_path_source);
}
