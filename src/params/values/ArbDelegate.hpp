// The host's arbitrary-data callbacks: the dispatch to each parameter's own handler by
// the disk id. The generic handler and the handle helpers live in units of their own
// (included here for the callers that use them with the dispatch).
#pragma once

#include <cstdint>

#include "ArbGeneric.hpp"
#include "ArbHandles.hpp"
#include "host_arb.h"
#include "host_effect.h"
#include "host_handles.h"

// Disk ids of the arbitrary-data parameters, as the host stores them in projects.
inline constexpr A_short kGraphArbDiskId = 11;
inline constexpr A_short kGradientArbDiskId = 39;
inline constexpr A_short kLightNameArbDiskId = 136;

// Hands the callback to the handler of the parameter with the extra block's disk id;
// 0 and nothing done for any other id or no extra block.
PF_Err HandleArbitrary(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                       PF_ArbParamsExtra* extra);
