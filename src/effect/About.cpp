#include "EffectCommands.hpp"
#include "EffectIdentity.hpp"
#include "host_suite_handler.h"

PF_Err About(PF_InData* in_data, PF_OutData* out_data) {
    if (!in_data || !out_data) return PF_Err_BAD_CALLBACK_PARAM;
    if (in_data->appl_id == kPremiereApplId) return PF_Err_NONE;
    const std::string text = std::string(kEffectName) + " v" + version_text() + "\n" +
                              "Draws Pro Zarnic Strokes.\n\n" +
                              "Copyright Velquor. All rights reserved.\n" + kSupportAddress + "\n";
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    // The text goes in as an argument, never as the format: a "%" in it must not be read
    // as a conversion.
    suites.ANSICallbacksSuite1()->sprintf(out_data->return_msg, "%s", text.c_str());
    return PF_Err_NONE;
}
