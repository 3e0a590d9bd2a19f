// An effect instance on a layer of a simulated comp, as the panel's commands need it: the
// real plug-in module loaded and set up, the instance placed so that its parameters'
// streams reach it, and the host's UI records (updates, undo groups, scripts) fresh.
#pragma once

#include <set>
#include <vector>

#include "ParamIndex.hpp"
#include "sim_comp.hpp"
#include "sim_effect_fixture.hpp"
#include "sim_ui.hpp"

class PanelInstanceTest : public SimEffectTest {
protected:
    void SetUp() override {
        SimEffectTest::SetUp();
        sim::Ui::instance().reset();
        ASSERT_EQ(host().setup(), PF_Err_NONE);
        fx_ = &host().create_instance();
        effect_ = &fx_->place_on(comp, layer);
    }
    void TearDown() override {
        EXPECT_EQ(sim::Ui::instance().undo_faults(), std::vector<std::string>{});
        EXPECT_EQ(comp.outstanding().total(), 0) << "host objects left undisposed";
        EXPECT_EQ(comp.faults(), std::vector<std::string>{});
        SimEffectTest::TearDown();
    }

    sim::Instance& fx() { return *fx_; }
    sim::Effect& effect() { return *effect_; }

    std::set<int> hidden_params() const {
        std::set<int> out;
        for (int i = 1; i < PARAM_COUNT; ++i)
            if (fx_->hidden(i)) out.insert(i);
        return out;
    }
    std::set<int> disabled_params() const {
        std::set<int> out;
        for (int i = 1; i < PARAM_COUNT; ++i)
            if (fx_->disabled(i)) out.insert(i);
        return out;
    }

    sim::Comp comp{1920, 1080};
    sim::Layer& layer = comp.add_layer(AEGP_ObjectType_AV, u"Strokes");

private:
    sim::Instance* fx_ = nullptr;
    sim::Effect* effect_ = nullptr;
};
