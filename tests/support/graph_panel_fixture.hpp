// The width-graph editor in the simulated panel: the loaded effect, one instance placed on
// a layer of a comp (so that its keyframes are reachable through the host's streams) and
// the graph control at a fixed frame. The frame makes the graph area 320 x 120 panel
// pixels from (15, 35), so the default graph's points lie on whole pixels: x 15, 95, 175,
// 255, 335 at y 35, and their handle tips 32 pixels to either side.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ArbGraph.hpp"
#include "ParamIndex.hpp"
#include "sim_comp.hpp"
#include "sim_effect_fixture.hpp"
#include "sim_memory.hpp"
#include "sim_panel.hpp"
#include "sim_ui.hpp"

class GraphPanelTest : public SimEffectTest {
protected:
    // The fields are left, top, right and bottom, in panel pixels of the 400 × 220 panel created
    // below.
    static constexpr PF_LRect kFrame{10, 30, 365, 180};

    void SetUp() override {
        SimEffectTest::SetUp();
        // The UI and memory-block singletons outlive single tests. They are reset before the host
        // is set up so that the checks in TearDown see only this test's records.
        sim::Ui::instance().reset();
        sim::MemBlocks::instance().reset();
        ASSERT_EQ(host().setup(), PF_Err_NONE);
        fx_ = &host().create_instance();
        fx_->set_time(0, 1, 30);
        sim::Layer& layer = comp_.add_layer(AEGP_ObjectType_AV, u"Solid");
        // Linking the instance as the effect's `param_keys` is what makes its keyframes reachable
        // through the comp.
        comp_.add_effect(layer, fx_->in_data().effect_ref).param_keys = fx_;
        panel_ = std::make_unique<sim::Panel>(400, 220);
        panel_->place(PARAM_ZARNICNESS_GRAPH, kFrame);
    }
    void TearDown() override {
        // Every check runs while the panel and host are still alive, because several of them query
        // `panel_` and the base fixture's host. Only after that are they torn down.
        EXPECT_EQ(comp_.outstanding().total(), 0) << "host objects left with the effect";
        EXPECT_EQ(comp_.faults(), std::vector<std::string>{});
        EXPECT_EQ(panel_->live_objects(), 0) << "drawing objects left unreleased";
        EXPECT_EQ(panel_->faults(), std::vector<std::string>{});
        EXPECT_EQ(sim::MemBlocks::instance().live(), 0u) << "script results left unfreed";
        EXPECT_EQ(sim::MemBlocks::instance().faults(), std::vector<std::string>{});
        EXPECT_EQ(sim::Ui::instance().undo_faults(), std::vector<std::string>{});
        panel_.reset();
        SimEffectTest::TearDown();
    }

    // The layout is 4 bytes read by `stored` as a version, then a 4-byte byte count at offset 4,
    // then the points from offset 8. Fewer than 8 bytes yield no points, and a count that is not a
    // whole number of points is rounded down.
    static std::vector<ArbGraphPt> parse(const std::vector<uint8_t>& bytes) {
        std::vector<ArbGraphPt> points;
        if (bytes.size() < 8) return points;
        uint32_t count_bytes = 0;
        std::memcpy(&count_bytes, bytes.data() + 4, 4);
        const size_t n = count_bytes / sizeof(ArbGraphPt);
        points.resize(n);
        if (n) std::memcpy(points.data(), bytes.data() + 8, n * sizeof(ArbGraphPt));
        return points;
    }
    static std::vector<uint8_t> stored(const std::vector<ArbGraphPt>& points) {
        // The buffer has room for the header and the points, plus one zero byte after them.
        std::vector<uint8_t> bytes(8 + points.size() * sizeof(ArbGraphPt) + 1, 0);
        const uint32_t version = 2, count = static_cast<uint32_t>(points.size() * sizeof(ArbGraphPt));
        std::memcpy(bytes.data(), &version, 4);
        std::memcpy(bytes.data() + 4, &count, 4);
        if (!points.empty()) std::memcpy(bytes.data() + 8, points.data(), points.size() * sizeof(ArbGraphPt));
        return bytes;
    }

    // This reads the value the instance holds now, not a keyframe.
    std::vector<ArbGraphPt> graph() const { return parse(fx_->arb_bytes(PARAM_ZARNICNESS_GRAPH)); }
    void set_graph(const std::vector<ArbGraphPt>& points) {
        ASSERT_EQ(fx_->set_arb_bytes(PARAM_ZARNICNESS_GRAPH, stored(points)), PF_Err_NONE);
    }
    std::vector<std::vector<ArbGraphPt>> keys() const {
        std::vector<std::vector<ArbGraphPt>> out;
        // Each keyframe's bytes are parsed in the order the instance returns them.
        for (const auto& bytes : fx_->arb_key_bytes(PARAM_ZARNICNESS_GRAPH)) out.push_back(parse(bytes));
        return out;
    }
    void add_key(A_long frame, const std::vector<ArbGraphPt>& points) {
        // A failed add aborts only this helper, not the calling test body.
        ASSERT_EQ(fx_->add_arb_keyframe(PARAM_ZARNICNESS_GRAPH, frame, 30, stored(points)), PF_Err_NONE);
    }
    A_long selection() { return fx_->value(PARAM_GRAPH_PT_SELECT).u.sd.value; }
    // This writes the selection parameter's value in place, as does `constrain` below.
    void select(A_long index) { fx_->value(PARAM_GRAPH_PT_SELECT).u.sd.value = index; }
    void constrain(bool on) { fx_->value(PARAM_CONSTRAIN_POINTS).u.bd.value = on ? 1 : 0; }

    PF_Err click(A_long x, A_long y, A_long clicks = 1, PF_Modifiers mods = PF_Mod_NONE) {
        return panel_->click(host(), *fx_, PARAM_ZARNICNESS_GRAPH, {x, y}, clicks, mods);
    }
    bool drag(A_long x, A_long y, bool last = false) {
        PF_Err err = PF_Err_NONE;
        // `err` is checked here so that callers only have to look at whether the drag was sent.
        const bool sent = panel_->drag(host(), *fx_, {x, y}, &err, last);
        EXPECT_EQ(err, PF_Err_NONE);
        return sent;
    }

    sim::Comp comp_;
    sim::Instance* fx_ = nullptr;
    std::unique_ptr<sim::Panel> panel_;
};
