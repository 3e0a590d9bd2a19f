/*
 * Checks the simulated host's angle and colour parameter suites, registered and then acquired by
 * name at version 1. It converts a 16.16 fixed-point angle to degrees and 8-bit colour channels to
 * floats in 0 to 1, and refuses a definition whose param_type does not match the suite.
 */
#include <gtest/gtest.h>

#include "host_param_suites.h"
#include "sim_param_suites.hpp"
#include "sim_suites.hpp"

namespace {

// EXPECT rather than ASSERT lets a failed acquire return nullptr, which the test then checks
// itself.
template <typename Suite>
const Suite* acquire(const char* name) {
    const void* suite = nullptr;
    EXPECT_EQ(sim::Suites::instance().basic()->AcquireSuite(name, 1, &suite), kSPNoError);
    return static_cast<const Suite*>(suite);
}

TEST(SimParamSuites, AngleInDegreesAndColourInUnitRange) {
    sim::register_param_suites();
    const auto* angle = acquire<PF_AngleParamSuite1>(kPFAngleParamSuite);
    const auto* color = acquire<PF_ColorParamSuite1>(kPFColorParamSuite);
    ASSERT_TRUE(angle && color);
    PF_ParamDef a{};
    a.param_type = PF_Param_ANGLE;
    // In 16.16 fixed point, 65536 is one degree and 32768 is half of one, so this value is -90.5
    // degrees.
    a.u.ad.value = -90 * 65536 - 32768;
    PF_FpLong degrees = 0;
    EXPECT_EQ(angle->PF_GetFloatingPointValueFromAngleDef(nullptr, &a, &degrees), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(degrees, -90.5);
    PF_ParamDef c{};
    c.param_type = PF_Param_COLOR;
    // The expected results show the field order alpha, red, green, blue: 255 becomes 1.0, 51 / 255
    // becomes 0.2, and 128 becomes 128 / 255.
    c.u.cd.value = {255, 51, 0, 128};
    PF_PixelFloat f{};
    EXPECT_EQ(color->PF_GetFloatingPointColorFromColorDef(nullptr, &c, &f), PF_Err_NONE);
    EXPECT_FLOAT_EQ(f.alpha, 1.0f);
    EXPECT_FLOAT_EQ(f.red, 0.2f);
    EXPECT_FLOAT_EQ(f.blue, 128 / 255.0f);
    // A definition of another type is refused, not misread.
    EXPECT_EQ(angle->PF_GetFloatingPointValueFromAngleDef(nullptr, &c, &degrees), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(color->PF_GetFloatingPointColorFromColorDef(nullptr, &a, &f), PF_Err_BAD_CALLBACK_PARAM);
    sim::Suites::instance().basic()->ReleaseSuite(kPFAngleParamSuite, 1);
    sim::Suites::instance().basic()->ReleaseSuite(kPFColorParamSuite, 1);
}

}  // namespace
