#include "EffectCommands.hpp"

// Frames are not prepared yet: the command succeeds and leaves the host's request as it is.
PF_Err PreRender(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_PreRenderExtra* /*extra*/) {
    return PF_Err_NONE;
}
