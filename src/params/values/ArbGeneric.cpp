/*
 * Serves an arbitrary-data value as an opaque run of bytes. Arb_Handler acquires the host's handle
 * suite, has run_selector pass the callback's own argument block to one of seven functions, and
 * releases the suite whatever they returned. New values come from Arb_Default, copies and
 * unflattened values from Arb_MakeFromBytes, and equality is byte equality.
 */
#include "ArbGeneric.hpp"

#include <cstring>
#include <limits>

#include "ArbHandles.hpp"
#include "ArbLock.hpp"
#include "host_handles.h"
#include "host_suites.h"

namespace {

// A missing out-pointer is no error; otherwise Arb_Default builds the value with no source bytes
// and a length of 0.
PF_Err arb_new(const PF_HandleSuite1* suite, PF_ArbNewArgs& args) {
    if (!args.arbPH) return PF_Err_NONE;
    return Arb_Default(suite, args.arbPH, nullptr, 0);
}

// The handle is unlocked before it is disposed of; a null handle returns 0 with nothing done.
PF_Err arb_dispose(const PF_HandleSuite1* suite, PF_ArbDisposeArgs& args) {
    if (args.arbH) {
        suite->host_unlock_handle(args.arbH);
        suite->host_dispose_handle(args.arbH);
    }
    return PF_Err_NONE;
}

// The old destination is disposed of only after the copy exists, so a failed copy
// keeps the destination's value.
PF_Err arb_copy(const PF_HandleSuite1* suite, PF_ArbCopyArgs& args) {
    if (!args.dst_arbPH || !args.src_arbH) return PF_Err_OUT_OF_MEMORY;
    PF_Handle fresh = nullptr;
    {
        // The lock lives only in this block, so the source is unlocked again before the
        // destination is written in either branch.
        ArbLock source(suite, args.src_arbH);
        if (!source.locked()) return PF_Err_OUT_OF_MEMORY;
        if (PF_Err err = Arb_MakeFromBytes(suite, source.data(), source.size(), &fresh)) return err;
    }
    // A destination that already is the source belongs to whoever holds the source.
    if (*args.dst_arbPH == args.src_arbH) {
        *args.dst_arbPH = fresh;
        return PF_Err_NONE;
    }
    Arb_Replace(suite, args.dst_arbPH, fresh);
    return PF_Err_NONE;
}

PF_Err arb_flat_size(const PF_HandleSuite1* suite, PF_ArbFlatSizeArgs& args) {
    if (!args.flat_data_sizePLu) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (!args.arbH) return PF_Err_NONE;
    // For example a 5,000,000,000-byte value exceeds 4,294,967,295 and is refused rather than
    // reported as 705,032,704 bytes.
    const uint64_t size = suite->host_get_handle_size(args.arbH);
    // A value larger than the host's 32-bit size cannot be flattened whole; saying so
    // with an error beats a truncated size that would make flatten fail later.
    if (size > std::numeric_limits<A_u_long>::max()) return PF_Err_OUT_OF_MEMORY;
    *args.flat_data_sizePLu = static_cast<A_u_long>(size);
    return PF_Err_NONE;
}

PF_Err arb_flatten(const PF_HandleSuite1* suite, PF_ArbFlattenArgs& args) {
    if (!args.flat_dataPV) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (!args.arbH) return PF_Err_NONE;
    ArbLock lock(suite, args.arbH);
    // The host's buffer must be exactly the handle's size, as arb_flat_size reported it; any other
    // size copies nothing.
    if (!lock.locked() || lock.size() != args.buf_sizeLu) return PF_Err_OUT_OF_MEMORY;
    if (lock.size() != 0) std::memcpy(args.flat_dataPV, lock.data(), lock.size());
    return PF_Err_NONE;
}

// The flat bytes become the value as they stand; their content is not checked here, and a missing
// out-pointer returns 0.
PF_Err arb_unflatten(const PF_HandleSuite1* suite, PF_ArbUnflattenArgs& args) {
    if (!args.flat_dataPV) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (!args.arbPH) return PF_Err_NONE;
    return Arb_MakeFromBytes(suite, args.flat_dataPV, args.buf_sizeLu, args.arbPH);
}

PF_Err arb_compare(const PF_HandleSuite1* suite, PF_ArbCompareArgs& args) {
    PF_ArbCompareResult result = PF_ArbCompare_NOT_EQUAL;
    // Identical handles, both null included, are equal; one null handle or different sizes are not
    // equal without locking either.
    if (args.a_arbH == args.b_arbH) {
        result = PF_ArbCompare_EQUAL;
    } else if (args.a_arbH && args.b_arbH &&
               suite->host_get_handle_size(args.a_arbH) == suite->host_get_handle_size(args.b_arbH)) {
        ArbLock a(suite, args.a_arbH);
        ArbLock b(suite, args.b_arbH);
        if (!a.locked() || !b.locked()) return PF_Err_OUT_OF_MEMORY;
        // The locked sizes are checked again before the bytes; two empty values are equal with no
        // comparison of bytes.
        if (a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0))
            result = PF_ArbCompare_EQUAL;
    }
    if (args.compareP) *args.compareP = result;
    return PF_Err_NONE;
}

PF_Err run_selector(const PF_HandleSuite1* suite, PF_ArbParamsExtra& extra) {
    switch (extra.which_function) {
        case PF_Arbitrary_NEW_FUNC: return arb_new(suite, extra.u.new_func_params);
        case PF_Arbitrary_DISPOSE_FUNC: return arb_dispose(suite, extra.u.dispose_func_params);
        case PF_Arbitrary_COPY_FUNC: return arb_copy(suite, extra.u.copy_func_params);
        case PF_Arbitrary_FLAT_SIZE_FUNC: return arb_flat_size(suite, extra.u.flat_size_func_params);
        case PF_Arbitrary_FLATTEN_FUNC: return arb_flatten(suite, extra.u.flatten_func_params);
        case PF_Arbitrary_UNFLATTEN_FUNC: return arb_unflatten(suite, extra.u.unflatten_func_params);
        case PF_Arbitrary_COMPARE_FUNC: return arb_compare(suite, extra.u.compare_func_params);
        // Interpolation belongs to the keyframed values' own handlers; a value served
        // here has no text form to print or scan.
        default: return PF_Err_NONE;
    }
}

}  // namespace

PF_Err Arb_Handler(PF_InData* in_data, PF_ArbParamsExtra* extra) {
    if (!extra || !in_data || !in_data->pica_basicP) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    SPBasicSuite* basic = in_data->pica_basicP;
    const void* suite = nullptr;
    if (basic->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion, &suite) != kSPNoError || !suite)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const PF_Err err = run_selector(static_cast<const PF_HandleSuite1*>(suite), *extra);
    // The suite is released even when the selector failed; the selector's error wins, and only a
    // clean run reports a failed release.
    const SPErr release_err = basic->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion);
    return err ? err : static_cast<PF_Err>(release_err);
}
