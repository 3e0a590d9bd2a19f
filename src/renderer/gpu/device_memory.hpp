// Whether the process can map what opening the GPU device takes. Mesa's CPU Vulkan driver maps
// its memory as it opens the device, and ends the process when a mapping fails there: a host
// that caps its address space too low would lose the process on loading the plug-in. Asked
// before the device is requested, so that the plug-in refuses in words instead.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform.hpp"
#include "webgpu.h"

namespace renderer {

// What opening the device and building its pipelines maps into the process on the CPU driver,
// with `threads` rasteriser threads (measured: 172 MB for the device and 144 MB for each of its
// threads, 144 MB for the pipelines; asked with a few percent more).
uint64_t cpu_device_bytes(uint64_t threads);

// The rasteriser threads the CPU driver starts: LP_NUM_THREADS where it is set, else one for
// each processor, at most 32.
uint64_t cpu_driver_threads();

// The user's words when the process cannot map `bytes` to open the device: which limit ran
// short (the process's address space, or the machine's memory) and what to change.
std::string device_memory_message(uint64_t bytes, const std::optional<AddressSpaceCap>& cap);

// The words that keep the device from being opened through `adapter`, when the process cannot
// map what opening it takes (`can_map`, as can_map_memory answers); nothing when it can, or
// when the adapter is not the CPU driver's, whose needs are not known here.
std::optional<std::string> device_memory_refusal(
    WGPUAdapter adapter, const std::function<bool(uint64_t)>& can_map,
    const std::function<std::optional<AddressSpaceCap>()>& cap = address_space_cap);

}  // namespace renderer
