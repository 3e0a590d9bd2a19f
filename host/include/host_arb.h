// The extra block of the arbitrary-data callback (PF_Cmd_ARBITRARY_CALLBACK): which
// function the host asks for, the parameter's disk id and that function's arguments.
#pragma once

#include <cstdint>

#include "host_effect.h"

extern "C" {

// An arbitrary-data value: a host handle whose bytes the effect alone understands.
using PF_ArbitraryH = PF_Handle;

using PF_FunctionSelector = int32_t;
enum : PF_FunctionSelector {
    PF_Arbitrary_NEW_FUNC = 0,
    PF_Arbitrary_DISPOSE_FUNC = 1,
    PF_Arbitrary_COPY_FUNC = 2,
    PF_Arbitrary_FLAT_SIZE_FUNC = 3,
    PF_Arbitrary_FLATTEN_FUNC = 4,
    PF_Arbitrary_UNFLATTEN_FUNC = 5,
    PF_Arbitrary_INTERP_FUNC = 6,
    PF_Arbitrary_COMPARE_FUNC = 7,
    PF_Arbitrary_PRINT_SIZE_FUNC = 8,
    PF_Arbitrary_PRINT_FUNC = 9,
    PF_Arbitrary_SCAN_FUNC = 10,
};

using PF_ArbCompareResult = int32_t;
enum : PF_ArbCompareResult {
    PF_ArbCompare_EQUAL = 0,
    PF_ArbCompare_LESS = 1,
    PF_ArbCompare_MORE = 2,
    PF_ArbCompare_NOT_EQUAL = 3,
};

// Each function's arguments begin with the refcon the parameter was declared with.
struct PF_ArbNewArgs {
    void* refcon;
    PF_ArbitraryH* arbPH;  // receives the new value
};
struct PF_ArbDisposeArgs {
    void* refcon;
    PF_ArbitraryH arbH;
};
struct PF_ArbCopyArgs {
    void* refcon;
    PF_ArbitraryH src_arbH;
    PF_ArbitraryH* dst_arbPH;  // may already hold a value, which the copy replaces
};
struct PF_ArbFlatSizeArgs {
    void* refcon;
    PF_ArbitraryH arbH;
    A_u_long* flat_data_sizePLu;
};
struct PF_ArbFlattenArgs {
    void* refcon;
    PF_ArbitraryH arbH;
    A_u_long buf_sizeLu;
    void* flat_dataPV;
};
struct PF_ArbUnflattenArgs {
    void* refcon;
    A_u_long buf_sizeLu;
    const void* flat_dataPV;
    PF_ArbitraryH* arbPH;  // receives the new value
};
struct PF_ArbInterpArgs {
    void* refcon;
    PF_ArbitraryH left_arbH;
    PF_ArbitraryH right_arbH;
    PF_FpLong tF;              // 0 at the left key, 1 at the right key
    PF_ArbitraryH* interpPH;   // receives the new value
};
struct PF_ArbCompareArgs {
    void* refcon;
    PF_ArbitraryH a_arbH;
    PF_ArbitraryH b_arbH;
    PF_ArbCompareResult* compareP;
};
struct PF_ArbPrintSizeArgs {
    void* refcon;
    PF_ArbitraryH arbH;
    A_u_long* print_sizePLu;
};
struct PF_ArbPrintArgs {
    void* refcon;
    int32_t print_flags;
    PF_ArbitraryH arbH;
    A_u_long print_sizeLu;
    A_char* print_bufferPC;
};
struct PF_ArbScanArgs {
    void* refcon;
    const A_char* bufPC;
    A_u_long bytes_to_scanLu;
    PF_ArbitraryH* arbPH;  // receives the new value
};

struct PF_ArbParamsExtra {
    PF_FunctionSelector which_function;
    A_short id;  // the parameter's disk id
    A_short padding;
    union {
        PF_ArbNewArgs new_func_params;
        PF_ArbDisposeArgs dispose_func_params;
        PF_ArbCopyArgs copy_func_params;
        PF_ArbFlatSizeArgs flat_size_func_params;
        PF_ArbFlattenArgs flatten_func_params;
        PF_ArbUnflattenArgs unflatten_func_params;
        PF_ArbInterpArgs interp_func_params;
        PF_ArbCompareArgs compare_func_params;
        PF_ArbPrintSizeArgs print_size_func_params;
        PF_ArbPrintArgs print_func_params;
        PF_ArbScanArgs scan_func_params;
    } u;
};

}  // extern "C"
