// The simulated host's iterate suite: every item once, on threads the host keeps.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sim_suites.hpp"
#include "sim_world.hpp"

namespace {

// The suite is registered on each call and looked up with registered() rather than acquired, so
// the tests release nothing.
const AEGP_IterateSuite1& iterate_suite() {
    sim::register_iterate_suite();
    const void* suite = sim::Suites::instance().registered(kAEGPIterateSuite, kAEGPIterateSuiteVersion1);
    EXPECT_NE(suite, nullptr);
    return *static_cast<const AEGP_IterateSuite1*>(suite);
}

// Counts the calls of each item and records the threads and thread indices that ran them.
struct Tally {
    // There is one atomic counter per item because items run on several threads at once; atomics
    // cannot be moved, so the vector is sized once in the constructor.
    std::vector<std::atomic<int>> calls;
    // The mutex guards only the two sets, since the counters are atomic.
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::set<A_long> indices;
    // fail_at is the item index whose callback returns PF_Err_OUT_OF_MEMORY; the default of -1
    // matches no item.
    A_Err fail_at = -1;

    explicit Tally(size_t items) : calls(items) {}
    // The callback receives refcon, the worker's thread index and the item index, and ignores its
    // last argument; the counter is bumped before taking the lock.
    static A_Err count(void* refcon, A_long thread_index, A_long i, A_long) {
        auto& tally = *static_cast<Tally*>(refcon);
        ++tally.calls[static_cast<size_t>(i)];
        std::lock_guard lock(tally.mutex);
        tally.threads.insert(std::this_thread::get_id());
        tally.indices.insert(thread_index);
        return i == tally.fail_at ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE;
    }
};

class SimIterate : public ::testing::Test {
protected:
    // The count is restored to 4 so that a test which changes the thread count does not carry it
    // into the next test.
    void TearDown() override { sim::set_iterate_threads(4); }
};

TEST_F(SimIterate, EveryItemOnceOnThreadsKeptBetweenCalls) {
    const AEGP_IterateSuite1& suite = iterate_suite();
    // For 1, 3 and 4 threads, each of 40 calls over 500 items must run every item exactly once and
    // use only thread indices in [0, threads).
    for (int threads : {1, 3, 4}) {
        SCOPED_TRACE(threads);
        sim::set_iterate_threads(threads);
        std::set<std::thread::id> seen;
        for (int call = 0; call < 40; ++call) {
            Tally tally(500);
            ASSERT_EQ(suite.AEGP_IterateGeneric(500, &tally, Tally::count), PF_Err_NONE);
            for (const auto& calls : tally.calls) ASSERT_EQ(calls.load(), 1);
            for (A_long index : tally.indices) ASSERT_TRUE(index >= 0 && index < threads) << index;
            seen.insert(tally.threads.begin(), tally.threads.end());
        }
        // The caller and the host's workers: forty calls start no thread of their own.
        EXPECT_LE(seen.size(), 4u);
        // With one thread, every item runs on the calling thread itself.
        if (threads == 1) {
            EXPECT_EQ(seen, std::set{std::this_thread::get_id()});
        }
    }
}

TEST_F(SimIterate, FirstErrorIsReturnedAndStopsTheItems) {
    const AEGP_IterateSuite1& suite = iterate_suite();
    Tally tally(10000);
    // Item 20 fails, so the call returns that callback's error, and fewer than 10000 calls show
    // that the remaining items were stopped.
    tally.fail_at = 20;
    EXPECT_EQ(suite.AEGP_IterateGeneric(10000, &tally, Tally::count), PF_Err_OUT_OF_MEMORY);
    int called = 0;
    for (const auto& calls : tally.calls) called += calls.load();
    EXPECT_LT(called, 10000);
    // Zero items is an empty success, while a negative count or a null callback is refused with
    // PF_Err_BAD_CALLBACK_PARAM.
    EXPECT_EQ(suite.AEGP_IterateGeneric(0, &tally, Tally::count), PF_Err_NONE);
    EXPECT_EQ(suite.AEGP_IterateGeneric(-1, &tally, Tally::count), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(suite.AEGP_IterateGeneric(5, &tally, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

// Renders on several threads iterate at once, and an item may iterate again: each call
// still runs its own items once and returns.
TEST_F(SimIterate, ConcurrentAndNestedCallsEachFinishTheirItems) {
    const AEGP_IterateSuite1& suite = iterate_suite();
    // Each outer item runs a whole inner iteration of 50 items and fails with
    // PF_Err_INTERNAL_STRUCT_DAMAGED unless each ran once; inner then grows by 50, so 20 outer
    // items give 1000.
    struct Nested {
        const AEGP_IterateSuite1* suite;
        std::atomic<int> inner{0};
        static A_Err outer(void* refcon, A_long, A_long, A_long) {
            auto& n = *static_cast<Nested*>(refcon);
            Tally tally(50);
            const A_Err err = n.suite->AEGP_IterateGeneric(50, &tally, Tally::count);
            for (const auto& calls : tally.calls) {
                if (calls.load() != 1) return PF_Err_INTERNAL_STRUCT_DAMAGED;
            }
            n.inner += 50;
            return err;
        }
    };
    std::vector<std::thread> callers;
    std::atomic<int> failures{0};
    // Four caller threads each make ten nested calls at the same time, and failures is atomic
    // because all the lambdas share it.
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int call = 0; call < 10; ++call) {
                Nested nested{&suite};
                if (suite.AEGP_IterateGeneric(20, &nested, Nested::outer) != PF_Err_NONE || nested.inner != 1000) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(failures.load(), 0);
}

// A host watching one render's rows: the calls asked on this thread and each of their
// items, whichever worker ran it; another thread's calls are not this render's.
TEST_F(SimIterate, AnObserverSeesTheCallsOfItsThreadAndEveryItem) {
    const AEGP_IterateSuite1& suite = iterate_suite();
    std::mutex mutex;
    std::vector<A_long> started;
    std::atomic<int> done{0};
    // The observer applies only to calls made on this thread; started records each call's item
    // count, including the 0-item call.
    sim::IterationObserver observer;
    observer.started = [&](A_long items) {
        std::lock_guard lock(mutex);
        started.push_back(items);
    };
    // item_done can fire on worker threads, which is why done is atomic; expected is 300, not
    // counting the other thread's 70 or the 40 made after removal.
    observer.item_done = [&] { ++done; };
    sim::observe_iterations_on_this_thread(&observer);
    Tally first(300), none(0);
    ASSERT_EQ(suite.AEGP_IterateGeneric(300, &first, Tally::count), PF_Err_NONE);
    ASSERT_EQ(suite.AEGP_IterateGeneric(0, &none, Tally::count), PF_Err_NONE);
    std::thread other([&] {
        Tally elsewhere(70);
        EXPECT_EQ(suite.AEGP_IterateGeneric(70, &elsewhere, Tally::count), PF_Err_NONE);
    });
    other.join();
    sim::observe_iterations_on_this_thread(nullptr);
    Tally after(40);
    ASSERT_EQ(suite.AEGP_IterateGeneric(40, &after, Tally::count), PF_Err_NONE);
    EXPECT_EQ(started, (std::vector<A_long>{300, 0}));
    EXPECT_EQ(done.load(), 300);
}

}  // namespace
