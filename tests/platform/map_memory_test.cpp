// The question a frame asks before it allocates through a library that does not survive an
// allocation failing: can this much memory be mapped now?
#include "platform.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

namespace {

TEST(CanMapMemory, WhatAnyProcessCanMapIsGrantedTheImpossibleRefused) {
    EXPECT_TRUE(can_map_memory(0));
    EXPECT_TRUE(can_map_memory(std::size_t{64} << 20));
    EXPECT_FALSE(can_map_memory(SIZE_MAX / 2));
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// Under a limit on the process's address space (the case of a host that caps its plug-ins),
// the answer follows the room left, not the memory of the machine.
TEST(CanMapMemory, FollowsALimitOnTheAddressSpace) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        uint64_t pages = 0;
        statm >> pages;
        const uint64_t mapped = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{mapped + (uint64_t{128} << 20), mapped + (uint64_t{128} << 20)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        if (!can_map_memory(std::size_t{32} << 20)) _exit(4);
        if (can_map_memory(std::size_t{512} << 20)) _exit(5);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A cap on the address space is read back with what the process has mapped of it, so that a
// mapping it refused can be told from one the machine's memory refused.
TEST(AddressSpaceCap, IsReadBackWithWhatIsMapped) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        uint64_t pages = 0;
        statm >> pages;
        const uint64_t mapped = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        rlimit old{};
        if (getrlimit(RLIMIT_AS, &old) != 0) _exit(2);
        // Without a cap (where the hard limit allows none) there is nothing to read.
        if (old.rlim_max == RLIM_INFINITY) {
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            if (setrlimit(RLIMIT_AS, &none) != 0) _exit(3);
            if (address_space_cap()) _exit(4);
        }
        const rlimit limit{mapped + (uint64_t{128} << 20), mapped + (uint64_t{128} << 20)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
        const std::optional<AddressSpaceCap> cap = address_space_cap();
        if (!cap || cap->limit != limit.rlim_cur) _exit(6);
        // What this test mapped since it read the count, give or take a few megabytes.
        if (cap->mapped + (uint64_t{16} << 20) < mapped || cap->mapped > mapped + (uint64_t{16} << 20)) _exit(7);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
