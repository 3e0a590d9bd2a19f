#include "PreRenderHandoff.hpp"

#include "ReturnMessage.hpp"

void delete_pre_render_data(void* block) {
    delete static_cast<PreRenderHandoff*>(block);
}

void set_parametric_shape_warning(PF_OutData* out_data) {
    if (!out_data) return;
    set_return_message(out_data, kParametricShapeMessage);
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}
