/*
 * Frees the host's handoff block and shows the parametric-shape message to the user.
 */
#include "PreRenderHandoff.hpp"

#include "ReturnMessage.hpp"

void delete_pre_render_data(void* block) {
    delete static_cast<PreRenderHandoff*>(block);
}

void set_parametric_shape_warning(PF_OutData* out_data) { show_return_message(out_data, kParametricShapeMessage); }
