// The values a host gives the real module's parameters whose defaults depend on the layer
// the effect is applied to.
#include <gtest/gtest.h>

#include <cstring>

#include "sim_comp.hpp"
#include "sim_effect_fixture.hpp"

namespace {

class LayerDefaultsTest : public SimEffectTest {
protected:
    void SetUp() override {
        SimEffectTest::SetUp();
        ASSERT_EQ(host().register_effect(), PF_Err_NONE);
        ASSERT_EQ(host().params_setup(), PF_Err_NONE);
    }
    int index_of(const char* name) {
        const std::vector<PF_ParamDef>& defs = host().definitions();
        for (size_t i = 1; i < defs.size(); ++i)
            if (std::strncmp(defs[i].name, name, sizeof defs[i].name) == 0) return static_cast<int>(i);
        ADD_FAILURE() << "no parameter " << name;
        return 1;
    }
};

// "Mask" counts to the layer's first mask, whatever its id, or to none; "Anchor Point"
// (50 %, 50 %) is the centre of a 64 x 40 layer.
TEST_F(LayerDefaultsTest, TheMaskIsTheLayersFirstAndAPointIsInPercentOfItsSize) {
    sim::Comp comp(64, 40, 10.0, 1.0);
    sim::Layer& masked = comp.add_layer(AEGP_ObjectType_AV, u"Masked");
    masked.masks = {{3, {}}, {9, {}}};
    sim::Layer& bare = comp.add_layer(AEGP_ObjectType_AV, u"Bare");
    const int mask = index_of("Mask"), anchor = index_of("Anchor Point");
    for (const sim::Layer* layer : {&masked, &bare}) {
        sim::Instance& fx = host().create_instance();
        fx.in_data().width = 64;
        fx.in_data().height = 40;
        fx.apply_layer_defaults(*layer);
        EXPECT_EQ(fx.value(mask).u.path_d.path_id, layer == &masked ? 3u : 0u);
        EXPECT_EQ(fx.value(anchor).u.td.x_value, 32 << 16);
        EXPECT_EQ(fx.value(anchor).u.td.y_value, 20 << 16);
        EXPECT_EQ(host().destroy_instance(fx), PF_Err_NONE);
    }
}

}  // namespace
