// A test fixture that loads the real plug-in module into the simulated host. Every test
// starts with a fresh handle store and suite counts and a temporary home folder (the
// effect's error log goes there); after the test the host is torn down and the test fails
// if the effect left a handle undisposed or locked, a suite acquired or a checkout open.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sim_ansi.hpp"
#include "sim_effect.hpp"
#include "sim_handles.hpp"
#include "sim_suites.hpp"
#include "test_env.hpp"

class SimEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Handles::instance().reset();
        sim::Suites::instance().reset_counts();
        sim::clear_ansi_formats();
        home_ = std::make_unique<ScopedTempHome>();
        host_ = std::make_unique<sim::EffectHost>(ZARNIC_PLUGIN_PATH);
        ASSERT_TRUE(host_->loaded()) << host_->error();
    }
    void TearDown() override {
        // Whatever a test withheld is given back before the host tears down.
        for (const std::string& name : withheld_) sim::Suites::instance().withhold(name, false);
        sim::Handles::instance().fail_new(0);
        sim::Handles::instance().fail_lock(0);
        host_.reset();
        const sim::EffectHost::Leftovers left = leftovers_now();
        EXPECT_EQ(left.handle_faults, std::vector<std::string>{});
        EXPECT_EQ(left.live_handles, 0u) << "handles left undisposed";
        EXPECT_EQ(left.locked_handles, 0u) << "handles left locked";
        EXPECT_EQ(left.suites_outstanding, 0) << "suites left acquired";
        sim::Handles::instance().reset();
        home_.reset();
    }

    static sim::EffectHost::Leftovers leftovers_now() {
        sim::EffectHost::Leftovers l;
        l.live_handles = sim::Handles::instance().live();
        l.locked_handles = sim::Handles::instance().locked();
        l.suites_outstanding = sim::Suites::instance().outstanding();
        l.handle_faults = sim::Handles::instance().faults();
        return l;
    }

    void withhold(const std::string& suite) {
        sim::Suites::instance().withhold(suite, true);
        withheld_.push_back(suite);
    }
    void give_back(const std::string& suite) { sim::Suites::instance().withhold(suite, false); }

    // A parameter checkout during which memory runs out, for an instance's checkout_param:
    // what a command must turn into words instead of letting it escape.
    static PF_Err checkout_without_memory(void*, A_long, A_long, A_long, A_u_long, PF_ParamDef*) {
        throw std::bad_alloc();
    }

    sim::EffectHost& host() { return *host_; }
    const std::string& home() const { return home_->path(); }

private:
    std::unique_ptr<ScopedTempHome> home_;
    std::unique_ptr<sim::EffectHost> host_;
    std::vector<std::string> withheld_;
};
