/*
 * Creates each instance's sequence data as a zeroed EditorMouseState handle, which the host keeps,
 * and disposes of it at setdown.
 */
#include "SequenceData.hpp"

#include <cstring>

#include "EffectCommands.hpp"
#include "host_handles.h"
#include "host_suite_scoper.h"

PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data) {
    if (!in_data || !out_data) return PF_Err_BAD_CALLBACK_PARAM;
    AEFX_SuiteScoper<PF_HandleSuite1> handles(in_data, kPFHandleSuite, kPFHandleSuiteVersion, out_data);
    PF_Handle handle = handles->host_new_handle(sizeof(EditorMouseState));
    if (!handle) return PF_Err_OUT_OF_MEMORY;
    // The handle is locked only to zero it and is unlocked before returning.
    auto* state = static_cast<EditorMouseState*>(handles->host_lock_handle(handle));
    if (!state) {
        // Not stored anywhere, so nobody else would ever give it back.
        handles->host_dispose_handle(handle);
        return PF_Err_OUT_OF_MEMORY;
    }
    std::memset(state, 0, sizeof *state);
    out_data->sequence_data = handle;
    handles->host_unlock_handle(handle);
    return PF_Err_NONE;
}

PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data) {
    // Without sequence data there is nothing to free, and setdown always reports success.
    if (!in_data || !in_data->sequence_data) return PF_Err_NONE;
    if (in_data->utils && in_data->utils->host_dispose_handle) in_data->utils->host_dispose_handle(in_data->sequence_data);
    // Both pointers are cleared so the handle cannot be disposed of twice.
    in_data->sequence_data = nullptr;
    if (out_data) out_data->sequence_data = nullptr;
    return PF_Err_NONE;
}
