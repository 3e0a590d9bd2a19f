// The generic arbitrary-data handler: serves every callback on a value as a plain run of
// bytes. The values' own handlers pass it the callbacks they do not take themselves.
#pragma once

#include "host_arb.h"
#include "host_effect.h"

PF_Err Arb_Handler(PF_InData* in_data, PF_ArbParamsExtra* extra);
