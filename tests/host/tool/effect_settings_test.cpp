// The values the render tool sets on an instance of the real module from a file's effect
// section, read back from the instance.
#include <gtest/gtest.h>

#include <string>

#include "composition_file.hpp"
#include "effect_settings.hpp"
#include "param_names.hpp"
#include "sim_effect_fixture.hpp"

namespace {

class EffectSettingsTest : public SimEffectTest {
protected:
    void SetUp() override {
        SimEffectTest::SetUp();
        // The parameters only: the values need no GPU.
        ASSERT_EQ(host().register_effect(), PF_Err_NONE);
        ASSERT_EQ(host().params_setup(), PF_Err_NONE);
    }

    // The float slider's value after the file's effect section set `name` to `written`.
    double float_value(const std::string& name, const std::string& written) {
        const std::string text = R"({"version": 1, "width": 64, "height": 40, "layers": [{"type": "solid"}],)"
                                 R"( "effect": {"params": {")" + name + "\": " + written + "}}}";
        sim::CompositionFile file;
        std::string error;
        EXPECT_TRUE(sim::parse_composition(text, "c.json", file, error)) << error;
        sim::Instance& fx = host().create_instance();
        sim::Effect& effect = file.comp->add_effect(file.comp->layer(0), fx.in_data().effect_ref);
        EXPECT_TRUE(render_tool::apply_effect_settings(file, "c.json", host(), fx, effect, error)) << error;
        std::string unknown;
        const int index = render_tool::ParamNames(host().definitions()).find(name, unknown);
        EXPECT_EQ(fx.value(index).param_type, PF_Param_FLOAT_SLIDER) << unknown;
        const double value = fx.value(index).u.fs_d.value;
        EXPECT_EQ(host().destroy_instance(fx), PF_Err_NONE);
        return value;
    }
};

// A popup's choice by its name as the reference lists it, a checkbox's true or false as a
// string, and a whole number rounded once it is found within its range, read back from the
// instance as the effect sees them.
TEST_F(EffectSettingsTest, ChoicesByNameAndCheckboxesAsWordsAreTaken) {
    const std::string text = R"({"version": 1, "width": 64, "height": 40, "layers": [{"type": "solid"}],)"
                             R"j( "effect": {"params": {"Pen Shape": "Flat (2D)", "Width Control Mode": "Curve Graph",)j"
                             R"( "Enable Dashes": "true", "Use All Masks": "false", "Total Copies": 2.5,)"
                             R"( "Color Mode": {"keys": [{"t": 0, "v": "Solid"}, {"t": 1, "v": "Gradient"}]}}}})";
    sim::CompositionFile file;
    std::string error;
    ASSERT_TRUE(sim::parse_composition(text, "c.json", file, error)) << error;
    sim::Instance& fx = host().create_instance();
    sim::Effect& effect = file.comp->add_effect(file.comp->layer(0), fx.in_data().effect_ref);
    ASSERT_TRUE(render_tool::apply_effect_settings(file, "c.json", host(), fx, effect, error)) << error;
    const render_tool::ParamNames names(host().definitions());
    const auto value = [&](const char* name) {
        std::string unknown;
        const PF_ParamDef& def = fx.value(names.find(name, unknown));
        return def.param_type == PF_Param_POPUP ? def.u.pd.value
               : def.param_type == PF_Param_CHECKBOX ? def.u.bd.value
                                                     : def.u.sd.value;
    };
    EXPECT_EQ(value("Pen Shape"), 2);
    EXPECT_EQ(value("Width Control Mode"), 6);
    EXPECT_EQ(value("Enable Dashes"), 1);
    EXPECT_EQ(value("Use All Masks"), 0);
    EXPECT_EQ(value("Total Copies"), 3);
    // The keys' choices: "Solid" (1) until 1 s, then "Gradient" (2).
    std::string unknown;
    const int mode = names.find("Color Mode", unknown);
    for (const auto& [seconds, choice] : {std::pair{0, 1}, std::pair{1, 2}}) {
        PF_ParamDef def{};
        ASSERT_EQ(fx.checkout(mode, seconds * 600, 25, 600, &def), PF_Err_NONE);
        EXPECT_EQ(def.u.pd.value, choice) << seconds;
        fx.checkin(&def);
    }
    EXPECT_EQ(host().destroy_instance(fx), PF_Err_NONE);
}

// A float slider's bounds are floats, and a value is accepted where it rounds to one; it
// used to be kept as written, past the bound (100.00000001 above "Master Opacity"'s 100).
TEST_F(EffectSettingsTest, AFloatSliderValueAcceptedPastItsBoundIsKeptAtTheBound) {
    struct Case {
        const char* name;
        const char* written;
        double kept;
    };
    const Case cases[] = {
        {"Master Opacity", "100.00000001", 100.0},
        {"Cap Limit", "0.99999999", 1.0},
        // The bound 0.1 is the float nearest it, a little above the double 0.1.
        {"Gamma Factor", "0.1", static_cast<double>(0.1f)},
        // Inside the range the value is kept as written, not rounded to a float.
        {"Trim End", "50.123456789", 50.123456789},
        {"Gamma Factor", "5", 5.0},
    };
    for (const Case& c : cases) EXPECT_EQ(float_value(c.name, c.written), c.kept) << c.name << " " << c.written;
}

}  // namespace
