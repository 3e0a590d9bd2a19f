#include "PreRenderHandoff.hpp"

#include <algorithm>
#include <cstring>

void delete_pre_render_data(void* block) {
    delete static_cast<PreRenderHandoff*>(block);
}

void set_parametric_shape_warning(PF_OutData* out_data) {
    if (!out_data) return;
    const size_t length = std::min(std::strlen(kParametricShapeMessage), sizeof out_data->return_msg - 1);
    std::memcpy(out_data->return_msg, kParametricShapeMessage, length);
    out_data->return_msg[length] = '\0';
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}
