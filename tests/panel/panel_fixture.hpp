// A loaded effect with one instance on a composition, its Effect Controls panel laid out
// as the host lays out the controls that draw themselves, and helpers to read and write
// the gradient value as stops.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "ParamIndex.hpp"
#include "records.hpp"
#include "sim_comp.hpp"
#include "sim_effect_fixture.hpp"
#include "sim_memory.hpp"
#include "sim_panel.hpp"
#include "sim_ui.hpp"
#include "stored_gradient.hpp"

class PanelTest : public SimEffectTest {
protected:
    // Control frames of the panel: the gradient editor's area is {12, 100, 350, 102}, so
    // its bar starts at x 24, is 326 wide, and the marker line lies at y 132.
    static constexpr PF_LRect kGradientFrame{12, 100, 362, 202};
    static constexpr PF_LRect kPresetsFrame{12, 240, 362, 650};
    static constexpr PF_LRect kLightNameFrame{12, 680, 362, 700};

    void SetUp() override {
        SimEffectTest::SetUp();
        sim::Ui::instance().reset();
        sim::MemBlocks::instance().reset();
        comp_ = std::make_unique<sim::Comp>();
        ASSERT_EQ(host().setup(), PF_Err_NONE);
        fx_ = &host().create_instance();
        panel_ = std::make_unique<sim::Panel>(380, 720);
        panel_->place(PARAM_COLOR_GRADIENT, kGradientFrame);
        panel_->place(PARAM_GRADIENT_PRESETS, kPresetsFrame);
        panel_->place(PARAM_LIGHT_NAME_PREFIX, kLightNameFrame);
    }
    void TearDown() override {
        EXPECT_EQ(panel_->live_objects(), 0) << "drawing objects left unreleased";
        EXPECT_EQ(panel_->faults(), std::vector<std::string>{});
        EXPECT_EQ(sim::Ui::instance().undo_faults(), std::vector<std::string>{});
        EXPECT_EQ(sim::MemBlocks::instance().live(), 0u);
        panel_.reset();
        if (fx_) host().destroy_instance(*fx_);
        host().teardown();
        comp_.reset();
        SimEffectTest::TearDown();
    }

    void set_stops(const std::vector<ArbGradientPt>& stops) {
        ASSERT_EQ(fx_->set_arb_bytes(PARAM_COLOR_GRADIENT, stored_gradient(stops)), PF_Err_NONE);
    }
    std::vector<ArbGradientPt> stops() const {
        const std::vector<uint8_t> bytes = fx_->arb_bytes(PARAM_COLOR_GRADIENT);
        std::vector<ArbGradientPt> out;
        if (bytes.size() < 4) return out;
        uint32_t count = 0;
        std::memcpy(&count, bytes.data(), 4);
        for (size_t at = 4; at + sizeof(ArbGradientPt) <= 4 + count && at + sizeof(ArbGradientPt) <= bytes.size();
             at += sizeof(ArbGradientPt)) {
            ArbGradientPt p;
            std::memcpy(&p, bytes.data() + at, sizeof p);
            out.push_back(p);
        }
        return out;
    }

    sim::Instance& fx() { return *fx_; }
    sim::Panel& panel() { return *panel_; }

private:
    std::unique_ptr<sim::Comp> comp_;
    sim::Instance* fx_ = nullptr;
    std::unique_ptr<sim::Panel> panel_;
};
