// Whether the process can map what opening the GPU device takes, and the words for a process
// that cannot: which limit ran short and what to change.
#include "device_memory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "records.hpp"

namespace renderer {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Measured on Mesa's CPU Vulkan driver: the device 172 MB and 144 MB a rasteriser thread, the
// pipelines 144 MB; each asked with a few percent more, never less.
TEST(DeviceMemory, WhatTheCpuDriverMapsGrowsWithItsThreads) {
    EXPECT_GE(cpu_device_bytes(1), (172 + 144 + 144) * kMiB);
    EXPECT_GE(cpu_device_bytes(8), (172 + 8 * 144 + 144) * kMiB);
    EXPECT_LT(cpu_device_bytes(8), (172 + 8 * 144 + 144) * kMiB * 11 / 10);
    EXPECT_EQ(cpu_device_bytes(9) - cpu_device_bytes(8), cpu_device_bytes(2) - cpu_device_bytes(1));
}

TEST(DeviceMemory, TheDriversThreadsFollowItsSetting) {
    const char* kept = std::getenv("LP_NUM_THREADS");
    const std::string before = kept ? kept : "";
    setenv("LP_NUM_THREADS", "3", 1);
    EXPECT_EQ(cpu_driver_threads(), 3u);
    setenv("LP_NUM_THREADS", "500", 1);
    EXPECT_EQ(cpu_driver_threads(), 32u);
    setenv("LP_NUM_THREADS", "many", 1);
    EXPECT_GE(cpu_driver_threads(), 1u);
    EXPECT_LE(cpu_driver_threads(), 32u);
    if (kept) {
        setenv("LP_NUM_THREADS", before.c_str(), 1);
    } else {
        unsetenv("LP_NUM_THREADS");
    }
}

// The words say which limit ran short: the process's address space, with the limit to raise
// it to (the device and a small frame's room), or the machine's memory.
TEST(DeviceMemory, TheWordsSayWhichLimitRanShort) {
    const uint64_t device = 1508 * kMiB;
    const AddressSpaceCap cap{1000 * kMiB, 277 * kMiB};
    EXPECT_EQ(device_memory_message(device, cap),
              "the GPU cannot be opened: its device takes about 1508 MB, but the address-space limit (RLIMIT_AS) of "
              "1000 MB leaves the process 723 MB; raise it to at least 2041 MB");
    // A cap that leaves room for the device did not refuse it: the machine's memory did.
    const AddressSpaceCap roomy{8000 * kMiB, 277 * kMiB};
    EXPECT_EQ(device_memory_message(device, roomy),
              "the GPU cannot be opened: its device takes about 1508 MB, more than the machine's free memory; close "
              "other programs");
    EXPECT_EQ(device_memory_message(device, std::nullopt), device_memory_message(device, roomy));
    // A process that mapped past its cap already has nothing left under it.
    const AddressSpaceCap spent{100 * kMiB, 300 * kMiB};
    EXPECT_NE(device_memory_message(device, spent).find("leaves the process 0 MB"), std::string::npos);
    const std::string largest = device_memory_message(UINT64_MAX / 2, AddressSpaceCap{SIZE_MAX, SIZE_MAX / 2});
    EXPECT_LE(largest.size(), kMaxUserMessageBytes) << largest;
}

}  // namespace
}  // namespace renderer
