/*
 * Answers the effect's angle and colour queries from a parameter definition, refusing null
 * pointers and definitions of another type, and registers both suite tables, version 1, with the
 * shared registry.
 */
#include "sim_param_suites.hpp"

#include "host_param_suites.h"
#include "sim_suites.hpp"

namespace sim {

namespace {

PF_Err angle_value(void*, const PF_ParamDef* def, PF_FpLong* value) {
    if (!def || !value || def->param_type != PF_Param_ANGLE) return PF_Err_BAD_CALLBACK_PARAM;
    *value = def->u.ad.value / 65536.0;
    return PF_Err_NONE;
}

PF_Err color_value(void*, const PF_ParamDef* def, PF_PixelFloat* color) {
    if (!def || !color || def->param_type != PF_Param_COLOR) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_Pixel8& c = def->u.cd.value;
    *color = {c.alpha / 255.0f, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
    return PF_Err_NONE;
}

const PF_AngleParamSuite1 s_angle_suite = {angle_value};
const PF_ColorParamSuite1 s_color_suite = {color_value};

}  // namespace

void register_param_suites() {
    Suites::instance().add(kPFAngleParamSuite, kPFAngleParamSuiteVersion1, &s_angle_suite);
    Suites::instance().add(kPFColorParamSuite, kPFColorParamSuiteVersion1, &s_color_suite);
}

}  // namespace sim
