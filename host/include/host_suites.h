// The host's suite registry: the effect acquires named, versioned function tables
// through the basic suite and releases each one it acquired.
#pragma once

#include <cstdint>

extern "C" {

using SPErr = int32_t;
constexpr SPErr kSPNoError = 0;
constexpr SPErr kSPSuiteNotFoundError = 1;

struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
};

}  // extern "C"
