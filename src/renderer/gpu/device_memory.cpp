#include "device_memory.hpp"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace renderer {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// Measured on Mesa's CPU Vulkan driver with 1, 8 and 32 threads, each rounded up by about 3 %.
constexpr uint64_t kDeviceBytes = 176 * kMiB;
constexpr uint64_t kThreadBytes = 148 * kMiB;
constexpr uint64_t kPipelineBytes = 148 * kMiB;
// What a small frame maps besides, asked for with the device where the limit is to be raised:
// its buffers and textures and the working margin a frame keeps free.
constexpr uint64_t kFrameBytes = 256 * kMiB;
// The driver starts no more rasteriser threads than this.
constexpr uint64_t kMostDriverThreads = 32;

uint64_t megabytes(uint64_t bytes) { return (bytes + kMiB - 1) / kMiB; }

bool cpu_adapter(WGPUAdapter adapter) {
    WGPUAdapterInfo info{};
    if (wgpuAdapterGetInfo(adapter, &info) != WGPUStatus_Success) return false;
    const bool cpu = info.adapterType == WGPUAdapterType_CPU;
    wgpuAdapterInfoFreeMembers(info);
    return cpu;
}

}  // namespace

uint64_t cpu_device_bytes(uint64_t threads) { return kDeviceBytes + threads * kThreadBytes + kPipelineBytes; }

uint64_t cpu_driver_threads() {
    uint64_t threads = std::thread::hardware_concurrency();
    if (const char* set = std::getenv("LP_NUM_THREADS"); set && *set) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(set, &end, 10);
        if (end != set && *end == '\0') threads = n;
    }
    return std::clamp<uint64_t>(threads, 1, kMostDriverThreads);
}

std::string device_memory_message(uint64_t bytes, const std::optional<AddressSpaceCap>& cap) {
    const std::string head =
        "the GPU cannot be opened: its device takes about " + std::to_string(megabytes(bytes)) + " MB";
    if (cap && cap->left() < bytes) {
        return head + ", but the address-space limit (RLIMIT_AS) of " + std::to_string(cap->limit / kMiB) +
               " MB leaves the process " + std::to_string(cap->left() / kMiB) + " MB; raise it to at least " +
               std::to_string(megabytes(cap->mapped + bytes + kFrameBytes)) + " MB";
    }
    return head + ", more than the machine's free memory; close other programs";
}

std::optional<std::string> device_memory_refusal(WGPUAdapter adapter, const std::function<bool(uint64_t)>& can_map,
                                                 const std::function<std::optional<AddressSpaceCap>()>& cap) {
    if (!cpu_adapter(adapter)) return std::nullopt;
    const uint64_t bytes = cpu_device_bytes(cpu_driver_threads());
    if (can_map(bytes)) return std::nullopt;
    return device_memory_message(bytes, cap ? cap() : std::nullopt);
}

}  // namespace renderer
