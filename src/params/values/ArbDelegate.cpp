/*
 * Routes each arbitrary-data callback by its disk id; the graph and gradient handlers pass the
 * callbacks they do not take on to the generic byte handler.
 */
#include "ArbDelegate.hpp"

#include "ArbGradient.hpp"
#include "ArbGraph.hpp"
#include "ArbString.hpp"

PF_Err HandleArbitrary(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                       PF_LayerDef* /*output*/, PF_ArbParamsExtra* extra) {
    if (!extra) return PF_Err_NONE;
    switch (extra->id) {
        case kGraphArbDiskId: return GraphArb_Handler(in_data, out_data, extra);
        case kGradientArbDiskId: return GradientArb_Handler(in_data, extra);
        case kLightNameArbDiskId: return StringArb_Handler(in_data, out_data, extra);
        default: return PF_Err_NONE;
    }
}
