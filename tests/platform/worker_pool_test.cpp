// A pool of threads shared by callers on several threads: every item is done once, a caller
// never waits for threads busy with another caller's work or for itself, and the threads are
// joined when the pool goes.
#include "worker_pool.hpp"

#include "process_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kStack = std::size_t{512} << 10;

// Calls `item`(i) for i in [0, count), each once, on the caller and up to `helpers` threads.
void run_items(WorkerPool& pool, std::size_t helpers, std::size_t count, const std::function<void(std::size_t)>& item) {
    std::atomic<std::size_t> next{0};
    pool.run(helpers, [&](std::size_t) {
        for (std::size_t i = next++; i < count; i = next++) item(i);
    });
}

TEST(WorkerPool, CallersOnSeveralThreadsEachHaveEveryItemDoneOnce) {
    WorkerPool pool(3, kStack, "pool-test");
    EXPECT_EQ(pool.threads(), 3u);
    constexpr int kCallers = 6, kRounds = 20;
    constexpr std::size_t kItems = 200;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                std::vector<std::atomic<int>> done(kItems);
                run_items(pool, 3, kItems, [&](std::size_t i) { ++done[i]; });
                for (const auto& d : done) wrong += d.load() != 1;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(WorkerPool, TheWorkIsSharedWithThePoolsThreads) {
    WorkerPool pool(2, kStack, "pool-test");
    std::atomic<int> arrived{0};
    std::vector<std::thread::id> ids(3);
    // Each call waits until all three have started: only three threads at once get past it.
    pool.run(2, [&](std::size_t worker) {
        ids[worker] = std::this_thread::get_id();
        ++arrived;
        while (arrived.load() < 3) std::this_thread::yield();
    });
    EXPECT_EQ(ids[0], std::this_thread::get_id());
    EXPECT_NE(ids[1], ids[0]);
    EXPECT_NE(ids[2], ids[0]);
    EXPECT_NE(ids[1], ids[2]);
}

// The one thread of the pool is held by a first caller; a second caller does all of its
// work itself and returns while the first still holds it.
TEST(WorkerPool, ACallerDoesNotWaitForAPoolBusyWithOthers) {
    WorkerPool pool(1, kStack, "pool-test");
    std::atomic<bool> holding{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread first([&] {
        pool.run(1, [&](std::size_t worker) {
            if (worker == 1) {
                holding = true;
                released.wait();
            }
            while (!holding) std::this_thread::yield();
        });
    });
    while (!holding) std::this_thread::yield();
    std::size_t done = 0;
    run_items(pool, 1, 50, [&](std::size_t) { ++done; });
    EXPECT_EQ(done, 50u);
    release.set_value();
    first.join();
}

// Work that itself calls on the pool from the pool's threads finishes: the inner calls that
// find every thread busy are done by their callers.
TEST(WorkerPool, CallsFromThePoolsOwnThreadsFinish) {
    WorkerPool pool(2, kStack, "pool-test");
    std::atomic<int> inner{0};
    run_items(pool, 2, 12, [&](std::size_t) { run_items(pool, 2, 10, [&](std::size_t) { ++inner; }); });
    EXPECT_EQ(inner.load(), 120);
}

TEST(WorkerPool, HelpersBeyondTheThreadsAndNoThreadsAtAll) {
    for (std::size_t threads : {0u, 2u}) {
        WorkerPool pool(threads, kStack, "pool-test");
        std::atomic<int> calls{0};
        pool.run(9, [&](std::size_t worker) {
            EXPECT_LE(worker, threads);
            ++calls;
        });
        EXPECT_LE(calls.load(), static_cast<int>(threads) + 1);
        EXPECT_GE(calls.load(), 1);
    }
}

#ifdef __linux__
TEST(WorkerPool, ThreadsAreStartedOnceAndJoinedWhenThePoolGoes) {
    const std::size_t before = process_threads();
    {
        WorkerPool pool(4, kStack, "pool-test");
        for (int r = 0; r < 5; ++r) run_items(pool, 4, 100, [](std::size_t) {});
        EXPECT_EQ(process_threads(), before + 4);
        EXPECT_EQ(process_threads("pool-test"), 4u);
    }
    EXPECT_EQ(process_threads(), before);
}
#endif

}  // namespace
