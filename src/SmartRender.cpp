#include "EffectCommands.hpp"

// Frames are not drawn yet: the command succeeds and leaves the output as it is.
PF_Err SmartRender(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_SmartRenderExtra* /*extra*/) {
    return PF_Err_NONE;
}
