// Worker threads: each runs its body once, on a thread of its own, and is joined when it
// goes; on Linux its stack is the size asked for, not the system's default of megabytes.
#include "platform.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#endif

namespace {

constexpr std::size_t kStack = std::size_t{512} << 10;

TEST(WorkerThread, EachBodyRunsOnceOnItsOwnThreadAndIsJoined) {
    constexpr int kThreads = 12;
    std::atomic<int> runs{0};
    std::vector<std::thread::id> ids(kThreads);
    {
        std::vector<WorkerThread> pool;
        for (int t = 0; t < kThreads; ++t) {
            pool.emplace_back(
                [&, t] {
                    ids[t] = std::this_thread::get_id();
                    // Long enough that a missing join would let the count be read early.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    ++runs;
                },
                kStack);
        }
    }
    EXPECT_EQ(runs.load(), kThreads);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_NE(ids[t], std::this_thread::get_id());
        for (int u = 0; u < t; ++u) EXPECT_NE(ids[t], ids[u]);
    }
}

TEST(WorkerThread, AStackBelowTheSystemsLeastStillRuns) {
    std::atomic<bool> ran{false};
    { WorkerThread thread([&] { ran = true; }, 1); }
    EXPECT_TRUE(ran.load());
}

#ifdef __linux__
TEST(WorkerThread, TheStackIsTheSizeAskedFor) {
    std::size_t stack = 0;
    {
        WorkerThread thread(
            [&] {
                pthread_attr_t attributes;
                if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
                pthread_attr_getstacksize(&attributes, &stack);
                pthread_attr_destroy(&attributes);
            },
            kStack);
    }
    EXPECT_GE(stack, kStack);
    EXPECT_LT(stack, 2 * kStack);
}
#endif

}  // namespace
