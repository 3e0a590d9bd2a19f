// The simulated host's UI services: undo pairing, prompts from a queue, script errors,
// memory handles of script results, and the panel's event delivery.
#include <gtest/gtest.h>

#include <cstring>

#include "host_utility.h"
#include "sim_memory.hpp"
#include "sim_suites.hpp"
#include "sim_ui.hpp"

namespace {

// The local struct holds four function pointers read from the registry entry "AEGP Memory Suite"
// version 1, so its field order must match the order the host registers them in; each returns 0 on
// success.
struct MemorySuite {
    int32_t (*FreeMemHandle)(AEGP_MemHandle);
    int32_t (*LockMemHandle)(AEGP_MemHandle, void**);
    int32_t (*UnlockMemHandle)(AEGP_MemHandle);
    int32_t (*GetMemHandleSize)(AEGP_MemHandle, uint32_t*);
};

class SimUi : public ::testing::Test {
protected:
    // The Ui and MemBlocks singletons are reset so that queued answers, undo logs, scripts and
    // faults from earlier tests do not carry over.
    void SetUp() override {
        sim::register_ui_suites();
        sim::Ui::instance().reset();
        sim::MemBlocks::instance().reset();
        utility_ = static_cast<const AEGP_UtilitySuite*>(
            sim::Suites::instance().registered(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13));
        memory_ = static_cast<const MemorySuite*>(sim::Suites::instance().registered("AEGP Memory Suite", 1));
        ASSERT_TRUE(utility_);
        ASSERT_TRUE(memory_);
    }
    // The helper locks the handle, copies its NUL-terminated text, then unlocks and frees it, so
    // the handle is used up.
    std::string take_text(AEGP_MemHandle h) {
        void* bytes = nullptr;
        EXPECT_EQ(memory_->LockMemHandle(h, &bytes), 0);
        std::string text = static_cast<const char*>(bytes);
        EXPECT_EQ(memory_->UnlockMemHandle(h), 0);
        EXPECT_EQ(memory_->FreeMemHandle(h), 0);
        return text;
    }
    const AEGP_UtilitySuite* utility_ = nullptr;
    const MemorySuite* memory_ = nullptr;
};

TEST_F(SimUi, UndoGroupsArePairedAndFaultsNamed) {
    sim::Ui& ui = sim::Ui::instance();
    utility_->AEGP_StartUndoGroup("Set Gradient Position");
    utility_->AEGP_EndUndoGroup();
    EXPECT_EQ(ui.undo_log(), (std::vector<std::string>{"begin Set Gradient Position", "end"}));
    EXPECT_TRUE(ui.undo_faults().empty());
    // An end with no open group gives faults[0], and the two groups still open give the last
    // fault; faults[1] is not checked.
    utility_->AEGP_EndUndoGroup();
    utility_->AEGP_StartUndoGroup("A");
    utility_->AEGP_StartUndoGroup("B");
    const auto faults = ui.undo_faults();
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0], "undo group ended without a begin");
    EXPECT_EQ(faults[2], "2 undo group(s) left open");
}

TEST_F(SimUi, PromptsTakeQueuedAnswersAndNullWhenEmpty) {
    sim::Ui& ui = sim::Ui::instance();
    ui.queue_prompt_answer("Key Light");
    AEGP_MemHandle result = nullptr, error = nullptr;
    // The first prompt takes the queued answer, and the second, with the queue empty, yields the
    // text "null".
    ASSERT_EQ(utility_->AEGP_ExecuteScript(0, "prompt(\"Name\", \"\");", 1, &result, &error), 0);
    EXPECT_EQ(take_text(result), "Key Light");
    EXPECT_EQ(error, nullptr);
    ASSERT_EQ(utility_->AEGP_ExecuteScript(0, "prompt(\"Name\", \"\");", 1, &result, &error), 0);
    EXPECT_EQ(take_text(result), "null");
    // Null result and error pointers are accepted when the caller wants neither.
    ASSERT_EQ(utility_->AEGP_ExecuteScript(0, "alert(\"x\");", 1, nullptr, nullptr), 0);
    // fail_next_script makes the next script return the given error, leave result null and put the
    // message in the error handle.
    ui.fail_next_script(PF_Err_INTERNAL_STRUCT_DAMAGED, "SyntaxError");
    EXPECT_EQ(utility_->AEGP_ExecuteScript(0, "prompt(", 1, &result, &error), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(take_text(error), "SyntaxError");
    // All four scripts are logged, including the failing one, and zero live blocks confirms
    // take_text freed every handle it got.
    EXPECT_EQ(ui.scripts().size(), 4u);
    EXPECT_EQ(sim::MemBlocks::instance().live(), 0u);
    EXPECT_TRUE(sim::MemBlocks::instance().faults().empty());
}

TEST_F(SimUi, MemoryMisuseIsRecorded) {
    AEGP_MemHandle h = sim::MemBlocks::instance().make_text("x");
    void* bytes = nullptr;
    memory_->LockMemHandle(h, &bytes);
    memory_->FreeMemHandle(h);
    // Freeing a locked handle and then unlocking it returns 516 and leaves two recorded faults.
    EXPECT_EQ(memory_->UnlockMemHandle(h), 516);
    EXPECT_EQ(sim::MemBlocks::instance().faults().size(), 2u);
}

}  // namespace
