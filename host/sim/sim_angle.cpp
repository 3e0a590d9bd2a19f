/*
 * Implements the angle parameter suite's one read, turning a definition's 16.16 fixed degrees into
 * a double, plus a test hook that makes reads fail. fail_angle_reads sets an error and a count
 * under a mutex, and each read uses up one of them before any parameter check.
 */
#include "sim_angle.hpp"

#include <mutex>

#include "host_angle.h"
#include "sim_suites.hpp"

namespace sim {

namespace {

std::mutex s_mutex;
PF_Err s_fail = PF_Err_NONE;
int s_fail_count = 0;

PF_Err get_angle(void*, const PF_ParamDef* def, PF_FpLong* value) {
    if (!def || !value) return PF_Err_BAD_CALLBACK_PARAM;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // An injected failure is answered before the type check, so it reaches reads of any
        // parameter type.
        if (s_fail_count > 0) {
            --s_fail_count;
            return s_fail;
        }
    }
    if (def->param_type != PF_Param_ANGLE) return PF_Err_BAD_CALLBACK_PARAM;
    *value = static_cast<PF_FpLong>(def->u.ad.value) / PF_FIXED_ONE;
    return PF_Err_NONE;
}

const PF_AngleParamSuite1 s_suite{get_angle};

}  // namespace

void register_angle_suite() {
    static std::once_flag once;
    std::call_once(once, [] { Suites::instance().add(kPFAngleParamSuite, kPFAngleParamSuiteVersion1, &s_suite); });
}

void fail_angle_reads(PF_Err err, int count) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_fail = err;
    s_fail_count = err ? count : 0;
}

}  // namespace sim
