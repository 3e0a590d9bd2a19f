// The suite handler every command builds on its stack: it acquires each host suite on
// first use and releases all that it acquired when it goes out of scope, also while an
// exception passes. A suite the host cannot give makes it throw PF_Err_BAD_CALLBACK_PARAM
// (an integer), which the entry point turns into the command's result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host_ansi.h"
#include "host_effect.h"
#include "host_handles.h"
#include "host_suites.h"

class AEGP_SuiteHandler {
public:
    explicit AEGP_SuiteHandler(const SPBasicSuite* basic) : basic_(basic) {}
    ~AEGP_SuiteHandler() {
        for (size_t i = 0; i < count_; ++i) basic_->ReleaseSuite(held_[i].name, held_[i].version);
    }
    AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
    AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

    const PF_HandleSuite1* HandleSuite1() {
        return static_cast<const PF_HandleSuite1*>(acquire(kPFHandleSuite, kPFHandleSuiteVersion));
    }

    const PF_ANSICallbacksSuite1* ANSICallbacksSuite1() {
        return static_cast<const PF_ANSICallbacksSuite1*>(acquire(kPFANSISuite, kPFANSISuiteVersion1));
    }

    [[noreturn]] static void MissingSuiteError() { throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM); }

private:
    struct Held {
        const char* name;
        int32_t version;
        const void* suite;
    };
    // Room for every suite one command uses; a command never needs more.
    static constexpr size_t kMaxSuites = 48;

    const void* acquire(const char* name, int32_t version) {
        for (size_t i = 0; i < count_; ++i)
            if (std::strcmp(held_[i].name, name) == 0 && held_[i].version == version) return held_[i].suite;
        if (!basic_ || count_ == kMaxSuites) MissingSuiteError();
        const void* suite = nullptr;
        if (basic_->AcquireSuite(name, version, &suite) != kSPNoError) MissingSuiteError();
        if (!suite) {
            basic_->ReleaseSuite(name, version);
            MissingSuiteError();
        }
        held_[count_++] = Held{name, version, suite};
        return suite;
    }

    const SPBasicSuite* basic_;
    Held held_[kMaxSuites]{};
    size_t count_ = 0;
};
