// "AEGP Comp Suite": new layers in a composition.
#pragma once

#include "host_aegp.h"

extern "C" {

constexpr const char* kAEGPCompSuite = "AEGP Comp Suite";
constexpr int32_t kAEGPCompSuiteVersion11 = 11;

struct AEGP_CompSuite11 {
    // A new null layer at the top of the comp, named by NUL-terminated UTF-8 text, lasting
    // `duration` (null: the comp's default).
    A_Err (*AEGP_CreateNullInComp)(const A_char* name, AEGP_CompH comp, const A_Time* duration, AEGP_LayerH* null_layer);
};

}  // extern "C"
