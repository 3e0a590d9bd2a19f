/*
 * Adapts the host's output world to the renderer's frame output. The world's geometry is copied,
 * `clear` goes to the host's fill callback, and row jobs go through `iterate`. `iterate` acquires
 * the iterate suite, runs each row through a trampoline, and then releases the suite. The captured
 * pointers and the world reference must outlive the returned view.
 */
#include "HostFrameOutput.hpp"

#include "ReturnMessage.hpp"
#include "host_iterate.h"
#include "host_suites.h"

// The renderer's codes are the host's numbers, handed on as they are.
static_assert(renderer::kErrNone == PF_Err_NONE);
static_assert(renderer::kErrOutOfMemory == PF_Err_OUT_OF_MEMORY);
static_assert(renderer::kErrInternalStructDamaged == PF_Err_INTERNAL_STRUCT_DAMAGED);
static_assert(renderer::kErrBadCallbackParam == PF_Err_BAD_CALLBACK_PARAM);

PF_Err iterate(PF_InData* in_data, PF_OutData* out_data, int32_t count, const renderer::RowJob& row) {
    const void* suite_pointer = nullptr;
    SPBasicSuite* basic = in_data ? in_data->pica_basicP : nullptr;
    if (!basic || basic->AcquireSuite(kAEGPIterateSuite, kAEGPIterateSuiteVersion1, &suite_pointer) != kSPNoError ||
        !suite_pointer) {
        show_return_message(out_data, "Not able to acquire AEFX Suite.");
        // The suite was never acquired, so nothing is released before the throw.
        throw static_cast<int>(A_Err_MISSING_SUITE);
    }
    const auto* suite = static_cast<const AEGP_IterateSuite1*>(suite_pointer);
    // The refcon carries the row job, and only the iteration index is passed on to it.
    auto trampoline = [](void* refcon, A_long, A_long i, A_long) -> A_Err {
        return (*static_cast<const renderer::RowJob*>(refcon))(i);
    };
    const A_Err err = suite->AEGP_IterateGeneric(count, const_cast<renderer::RowJob*>(&row), trampoline);
    basic->ReleaseSuite(kAEGPIterateSuite, kAEGPIterateSuiteVersion1);
    return err;
}

renderer::FrameOutput host_frame_output(PF_InData* in_data, PF_OutData* out_data, PF_LayerDef& world) {
    renderer::FrameOutput out;
    out.data = world.data;
    out.rowbytes = world.rowbytes;
    out.width = world.width;
    out.height = world.height;
    out.origin_x = world.origin_x;
    out.origin_y = world.origin_y;
    // When the fill callback is missing, this returns an error code rather than throwing as
    // `iterate` does.
    out.clear = [in_data, &world]() -> renderer::Err {
        if (!in_data || !in_data->utils || !in_data->utils->fill) return PF_Err_BAD_CALLBACK_PARAM;
        return in_data->utils->fill(in_data->effect_ref, nullptr, nullptr, &world);
    };
    out.for_each_row = [in_data, out_data](int32_t count, const renderer::RowJob& row) {
        return iterate(in_data, out_data, count, row);
    };
    return out;
}
