// The single-suite scoper: holds one host suite for the scope it lives in. When the suite
// cannot be acquired it says so in the out data's return message, asks the host to show
// it, and throws the host's missing-suite error (an integer), which the entry point turns
// into the command's result.
#pragma once

#include <cstdint>
#include <cstring>

#include "host_effect.h"
#include "host_suites.h"

template <typename Suite>
class AEFX_SuiteScoper {
public:
    AEFX_SuiteScoper(const PF_InData* in_data, const char* name, int32_t version, PF_OutData* out_data)
        : basic_(in_data ? in_data->pica_basicP : nullptr), name_(name), version_(version) {
        const void* suite = nullptr;
        if (basic_ && basic_->AcquireSuite(name_, version_, &suite) == kSPNoError) {
            acquired_ = true;
            suite_ = static_cast<const Suite*>(suite);
        }
        if (!suite_) {
            if (acquired_) basic_->ReleaseSuite(name_, version_);
            acquired_ = false;
            if (out_data) {
                out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
                std::strncpy(out_data->return_msg, kMessage, sizeof out_data->return_msg - 1);
                out_data->return_msg[sizeof out_data->return_msg - 1] = '\0';
            }
            throw static_cast<int>(A_Err_MISSING_SUITE);
        }
    }
    ~AEFX_SuiteScoper() {
        if (acquired_) basic_->ReleaseSuite(name_, version_);
    }
    AEFX_SuiteScoper(const AEFX_SuiteScoper&) = delete;
    AEFX_SuiteScoper& operator=(const AEFX_SuiteScoper&) = delete;

    const Suite* get() const { return suite_; }
    const Suite* operator->() const { return suite_; }

    static constexpr const char* kMessage = "Not able to acquire AEFX Suite.";

private:
    const SPBasicSuite* basic_;
    const char* name_;
    int32_t version_;
    const Suite* suite_ = nullptr;
    bool acquired_ = false;
};
