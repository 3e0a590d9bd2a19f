// A test fixture over the simulated host's handles: every test starts with no handles,
// and ends failing if it left a fault (double dispose, use after dispose), a handle
// locked, or a suite acquired and not released.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim_handles.hpp"
#include "sim_suites.hpp"

class SimHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        handles().reset();
        sim::Suites::instance().reset_counts();
        sim::Suites::instance().withhold(kPFHandleSuite, false);
        in_data_.pica_basicP = sim::Suites::instance().basic();
        handles().install(utils_);
        in_data_.utils = &utils_;
    }
    void TearDown() override {
        EXPECT_EQ(handles().faults(), std::vector<std::string>{});
        EXPECT_EQ(handles().locked(), 0u) << "a handle was left locked";
        EXPECT_EQ(sim::Suites::instance().outstanding(), 0) << "a suite was not released";
        sim::Suites::instance().withhold(kPFHandleSuite, false);
        handles().reset();
    }

    static sim::Handles& handles() { return sim::Handles::instance(); }
    static const PF_HandleSuite1* suite() { return handles().suite(); }
    PF_InData* in_data() { return &in_data_; }

    // A live handle holding exactly these bytes.
    static PF_Handle make(const std::vector<uint8_t>& bytes) {
        PF_Handle h = suite()->host_new_handle(bytes.size());
        void* p = suite()->host_lock_handle(h);
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        suite()->host_unlock_handle(h);
        return h;
    }
    // The bytes a handle holds, all of them.
    static std::vector<uint8_t> bytes_of(PF_Handle h) {
        const uint64_t size = suite()->host_get_handle_size(h);
        const auto* p = static_cast<const uint8_t*>(suite()->host_lock_handle(h));
        std::vector<uint8_t> out(p, p + size);
        suite()->host_unlock_handle(h);
        return out;
    }
    template <typename T>
    static void append(std::vector<uint8_t>& bytes, const T& value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }

private:
    PF_InData in_data_{};
    PF_UtilCallbacks utils_{};
};
