// One host undo group around one action taken for the user. Once begun it is ended on
// every path out of the action, also when a later step failed or threw, so that no
// failure leaves the host's undo history open; a group that could not be begun is never
// ended.
#pragma once

#include "host_utility.h"

class UndoGroup {
public:
    UndoGroup(const AEGP_UtilitySuite* suite, const char* name) : suite_(suite) {
        start_error_ = suite_->AEGP_StartUndoGroup(name);
    }
    ~UndoGroup() { end(); }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

    PF_Err start_error() const { return start_error_; }

    // Ends the group (once); the host's result of ending it.
    PF_Err end() {
        if (start_error_ || ended_) return PF_Err_NONE;
        ended_ = true;
        return suite_->AEGP_EndUndoGroup();
    }

private:
    const AEGP_UtilitySuite* suite_;
    PF_Err start_error_ = PF_Err_NONE;
    bool ended_ = false;
};
