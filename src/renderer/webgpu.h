// The subset of the standard WebGPU C interface the renderer uses, declared for the
// library this project links (which ships no header). Values and record layouts are
// those of that library's build.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct WGPUInstanceImpl* WGPUInstance;
struct WGPUInstanceDescriptor;

WGPUInstance wgpuCreateInstance(const WGPUInstanceDescriptor* descriptor);
void wgpuInstanceRelease(WGPUInstance instance);

}  // extern "C"
