// The names the render tool gives the effect's parameters, read from the definitions the
// real module declares.
#include <gtest/gtest.h>

#include <set>

#include "param_names.hpp"
#include "sim_effect_fixture.hpp"

namespace {

class ParamNamesTest : public SimEffectTest {
protected:
    void SetUp() override {
        SimEffectTest::SetUp();
        ASSERT_EQ(host().setup(), PF_Err_NONE);
    }
};

// Every parameter that holds a value has a name that finds it and no other.
TEST_F(ParamNamesTest, EveryValueHasANameThatFindsIt) {
    const auto& defs = host().definitions();
    const render_tool::ParamNames names(defs);
    std::set<std::string> seen;
    size_t named = 0;
    for (size_t i = 1; i < defs.size(); ++i) {
        const PF_ParamType t = defs[i].param_type;
        const bool holds = t != PF_Param_GROUP_START && t != PF_Param_GROUP_END && t != PF_Param_BUTTON &&
                           t != PF_Param_NO_DATA;
        const std::string& name = names.unique_name(static_cast<int>(i));
        EXPECT_EQ(name.empty(), !holds) << i;
        if (!holds) continue;
        std::string error;
        EXPECT_EQ(names.find(name, error), static_cast<int>(i)) << name << ": " << error;
        EXPECT_TRUE(seen.insert(name).second) << name;
        ++named;
    }
    // 160 less 20 buttons, 19 groups (start and end) and the title and preset picker.
    EXPECT_EQ(named, 100u);
}

TEST_F(ParamNamesTest, SharedNamesAreToldApartByGroupOrCase) {
    const render_tool::ParamNames names(host().definitions());
    struct Case {
        const char* written;
        int index;  // 0: refused
        const char* says;
    };
    const Case cases[] = {
        {"Flat Pen/Line Cap", 34, ""},
        {"Round Pen/Line Cap", 35, ""},
        {"Without Dashes/Width Scope", 28, ""},
        {"With Dashes/Width Scope", 29, ""},
        {"Without Dashes/Gradient Scope", 67, ""},
        {"With Dashes/Gradient Scope", 68, ""},
        {"Width Mode/Point Location", 26, ""},
        {"Color & Opacity/Point Location", 58, ""},
        {"Repeater/Hue Shift", 105, ""},
        {"Color & Opacity/Gradient Cycle", 65, ""},
        // A group further out names it too; a group not holding it does not.
        {"Repeater/Position X", 109, ""},
        {"Repeater/Transform/Position X", 0, "no parameter is named"},
        {"Pen Style/Pen Shape", 33, ""},
        // Checkbox labels.
        {"Reverse", 84, ""},
        {"Trim Order", 84, ""},
        {"Use Light Motion Paths", 48, ""},
        {"Width +/-", 103, ""},
        {"Line Cap", 0,
         "\"Line Cap\" names several parameters: \"Flat Pen/Line Cap\" (34), \"Round Pen/Line Cap\" (35)"},
        {"Pen Style/Line Cap", 0, "names several parameters"},
        {"Hue Shift", 0, "\"Color & Opacity/Hue Shift\" (64), \"Repeater/Hue Shift\" (105)"},
        {"Gamma Info", 0, "no parameter is named \"Gamma Info\""},
        {"Flat Pen/Line Join", 0, "no parameter is named"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(names.find(c.written, error), c.index) << c.written;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.written << ": " << error;
    }
}

// A name that finds nothing is answered with the nearest names that do, a shared one as the
// names that tell its parameters apart; a word far from every name gets none.
TEST_F(ParamNamesTest, AMisspeltNameIsOfferedTheNearestNames) {
    const render_tool::ParamNames names(host().definitions());
    struct Case {
        const char* written;
        std::vector<std::string> nearest;
    };
    const Case cases[] = {
        {"Stroke Widht", {"Stroke Width"}},
        {"STROKE WIDTH", {"Stroke Width"}},
        {"Strok Width", {"Stroke Width"}},
        {"Line Cp", {"Flat Pen/Line Cap", "Round Pen/Line Cap"}},
        {"Hue Shfit", {"Color & Opacity/Hue Shift", "Repeater/Hue Shift"}},
        {"Dash Ofset", {"Dash Offset"}},
        {"Zebra Stripes", {}},
        {"Gamma Info", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(names.nearest(c.written), c.nearest) << c.written;
    std::string error;
    EXPECT_EQ(names.find("Stroke Widht", error), 0);
    EXPECT_EQ(error, "no parameter is named \"Stroke Widht\"; did you mean \"Stroke Width\"?");
    EXPECT_EQ(names.find("Line Cp", error), 0);
    EXPECT_EQ(error,
              "no parameter is named \"Line Cp\"; did you mean \"Flat Pen/Line Cap\" or \"Round Pen/Line Cap\"?");
}

}  // namespace
