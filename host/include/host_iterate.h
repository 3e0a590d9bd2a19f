// The host's "AEGP Iterate Suite": runs a function once per item, possibly on several of
// the host's worker threads at once.
#pragma once

#include <cstdint>

#include "host_effect.h"

extern "C" {

using A_Err = int32_t;

constexpr const char* kAEGPIterateSuite = "AEGP Iterate Suite";
constexpr int32_t kAEGPIterateSuiteVersion1 = 1;

// Called once for each item i in [0, iterations) with the index of the worker thread.
using AEGP_IterateFunc = A_Err (*)(void* refcon, A_long thread_index, A_long i, A_long iterations);

struct AEGP_IterateSuite1 {
    A_Err (*AEGP_GetNumThreads)(A_long* num_threads);
    // Returns the first non-zero result of the function (and stops handing out items).
    A_Err (*AEGP_IterateGeneric)(A_long iterations, void* refcon, AEGP_IterateFunc fn);
};

}  // extern "C"
