// Counts the host reports (paths, segments, outlines, layers, keyframes, name bytes) size
// vectors and bound loops; one that is negative or beyond any real comp is refused before
// it is used, so a damaged answer cannot become a huge allocation.
#pragma once

#include <cstdint>

#include "host_effect.h"

// Far above any mask, outline or comp a user builds; 2^20 vertices are 48 MiB of path.
constexpr int64_t kMaxHostCount = int64_t{1} << 20;

// PF_Err_INTERNAL_STRUCT_DAMAGED for a count outside [0, kMaxHostCount], else 0.
constexpr PF_Err check_host_count(int64_t count) {
    return (count < 0 || count > kMaxHostCount) ? PF_Err_INTERNAL_STRUCT_DAMAGED : PF_Err_NONE;
}
