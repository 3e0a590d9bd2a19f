/*
 * Exercises the simulated host's handle suite through a fixture that supplies in_data(), suite()
 * and handles(), the tracker that records sizes, lock counts, disposals and faults. The tests
 * check several things through handles(): the registry serves the very suite the fixture exposes,
 * and the in_data utility callbacks act on the same blocks as the suite. They also check that
 * misuse of a disposed handle is recorded rather than followed, that only a bounded number of
 * disposed handles are remembered, and that injected allocation and lock failures land on the
 * chosen calls. Tests that provoke faults call handles().reset(), so each case counts its own
 * faults from zero.
 */
#include <gtest/gtest.h>

#include "sim_handle_fixture.hpp"

namespace {

using SimHandles = SimHandleTest;

TEST_F(SimHandles, SuiteIsServedByTheRegistry) {
    const void* served = nullptr;
    // The pointer the registry serves must be the suite() pointer itself, and the acquire is
    // balanced by the release below.
    ASSERT_EQ(in_data()->pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion, &served), kSPNoError);
    EXPECT_EQ(served, suite());
    in_data()->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion);
}

TEST_F(SimHandles, KeepsSizeAndLockCount) {
    PF_Handle h = suite()->host_new_handle(17);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(suite()->host_get_handle_size(h), 17u);
    EXPECT_NE(suite()->host_lock_handle(h), nullptr);
    EXPECT_NE(suite()->host_lock_handle(h), nullptr);
    // Locking twice without an unlock gives a count of 2, so locks nest rather than act as a flag.
    EXPECT_EQ(handles().lock_count(h), 2);
    suite()->host_unlock_handle(h);
    suite()->host_unlock_handle(h);
    // Only after both unlocks does the handle stop counting as locked.
    EXPECT_EQ(handles().locked(), 0u);
    suite()->host_dispose_handle(h);
    EXPECT_EQ(handles().live(), 0u);
}

TEST_F(SimHandles, InDataCallbacksReachTheSameBlocks) {
    PF_Handle h = in_data()->utils->host_new_handle(8);
    EXPECT_EQ(suite()->host_get_handle_size(h), 8u);
    // The handle is passed by address so the call can write back the handle it resized, and h is
    // read again afterwards.
    ASSERT_EQ(in_data()->utils->host_resize_handle(24, &h), PF_Err_NONE);
    EXPECT_EQ(suite()->host_get_handle_size(h), 24u);
    in_data()->utils->host_dispose_handle(h);
    // After disposal h is only compared against the tracker's records, never dereferenced.
    EXPECT_FALSE(handles().is_live(h));
}

// Each misuse of a handle must be recorded, not reach freed memory.
TEST_F(SimHandles, RecordsMisuseOfDisposedHandles) {
    // Each case pairs a label for SCOPED_TRACE with one misuse applied to a handle that is already
    // disposed.
    struct Case {
        const char* name;
        void (*misuse)(const PF_HandleSuite1*, PF_Handle);
    };
    const Case cases[] = {
        {"double dispose", [](const PF_HandleSuite1* s, PF_Handle h) { s->host_dispose_handle(h); }},
        {"lock", [](const PF_HandleSuite1* s, PF_Handle h) { EXPECT_EQ(s->host_lock_handle(h), nullptr); }},
        {"unlock", [](const PF_HandleSuite1* s, PF_Handle h) { s->host_unlock_handle(h); }},
        {"size", [](const PF_HandleSuite1* s, PF_Handle h) { EXPECT_EQ(s->host_get_handle_size(h), 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PF_Handle h = suite()->host_new_handle(4);
        suite()->host_dispose_handle(h);
        // Lock on a disposed handle must give nullptr and size must give 0, while dispose and
        // unlock return nothing to check.
        c.misuse(suite(), h);
        // Each misuse must add exactly one fault naming the handle as already disposed, and
        // reset() clears it before the next case.
        ASSERT_EQ(handles().faults().size(), 1u);
        EXPECT_NE(handles().faults()[0].find("already disposed"), std::string::npos);
        handles().reset();
    }
}

// A session disposes of handles frame after frame: the records of the latest disposed are
// kept, the older forgotten, so that what the host keeps does not grow with the frames.
TEST_F(SimHandles, RemembersTheLatestDisposedHandles) {
    std::vector<PF_Handle> disposed;
    // The loop runs kKeptDisposedHandles + 1 times, so one more handle is disposed than the host
    // remembers; if three were kept, four would be disposed and the first would drop out.
    for (size_t i = 0; i <= sim::kKeptDisposedHandles; ++i) {
        disposed.push_back(suite()->host_new_handle(4));
        suite()->host_dispose_handle(disposed.back());
    }
    // disposed[1] is still remembered and gives faults[0] "already disposed", while disposed[0]
    // has been forgotten and gives faults[1] "not a handle of this host".
    EXPECT_EQ(suite()->host_get_handle_size(disposed[1]), 0u);
    EXPECT_EQ(suite()->host_get_handle_size(disposed[0]), 0u);
    const std::vector<std::string> faults = handles().faults();
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].find("already disposed"), std::string::npos) << faults[0];
    EXPECT_NE(faults[1].find("not a handle of this host"), std::string::npos) << faults[1];
    handles().reset();
}

TEST_F(SimHandles, ReportsHandlesLeftLocked) {
    PF_Handle h = suite()->host_new_handle(4);
    suite()->host_lock_handle(h);
    EXPECT_EQ(handles().locked(), 1u);
    suite()->host_unlock_handle(h);
    suite()->host_dispose_handle(h);
}

TEST_F(SimHandles, InjectedFailuresHitTheChosenCalls) {
    // With fail_new(1, 1) the test expects the first allocation to succeed, the second to fail and
    // the third to succeed again.
    handles().fail_new(1, 1);
    PF_Handle first = suite()->host_new_handle(4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(suite()->host_new_handle(4), nullptr);
    PF_Handle third = suite()->host_new_handle(4);
    EXPECT_NE(third, nullptr);
    // fail_lock makes the next lock return nullptr without raising the lock count, and both live
    // handles are disposed afterwards.
    handles().fail_lock();
    EXPECT_EQ(suite()->host_lock_handle(first), nullptr);
    EXPECT_EQ(handles().lock_count(first), 0);
    suite()->host_dispose_handle(first);
    suite()->host_dispose_handle(third);
}

}  // namespace
