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
