// The sequence data of one effect instance: the custom editors' mouse state, kept between
// UI events. The render commands never read it.
#pragma once

#include <cstddef>
#include <cstdint>

struct EditorMouseState {
    int32_t values[6];
};
static_assert(sizeof(EditorMouseState) == 24);
static_assert(offsetof(EditorMouseState, values) == 0);
