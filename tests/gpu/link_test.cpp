/*
 * Checks that the WebGPU library links, creates an instance and releases it.
 */
#include "webgpu.h"

#include <gtest/gtest.h>

TEST(WebGpuLibrary, LoadsAndCreatesAnInstance) {
    WGPUInstance instance = wgpuCreateInstance(nullptr);
    ASSERT_NE(instance, nullptr);
    wgpuInstanceRelease(instance);
}
