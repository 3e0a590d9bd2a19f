// The width-graph editor's buttons on every keyframe of the graph, "Add N" with its prompt,
// and the point insertion carried to the keyframes.
#include <gtest/gtest.h>

#include <string>

#include "GraphEdit.hpp"
#include "GraphEditor.hpp"
#include "host_keyframe.h"
#include "graph_panel_fixture.hpp"

namespace {

// Utility buttons at y 171: "Reset" 40, "Add N" 94, "Flip X" 148, "Flip Y" 202,
// "Distr X" 256, "Distr Y" 311. Tangent buttons at x 353: y 45, 74, 103, 132.
constexpr A_long kButtonsY = 171;
constexpr A_long kAddN = 94, kFlipX = 148, kFlipY = 202, kDistrX = 256;
constexpr A_long kTangentX = 353, kDeleteY = 132, kStraightY = 74;

std::vector<ArbGraphPt> default5() { return {defaultGraph5.begin(), defaultGraph5.end()}; }

// Three points, x 0, 0.5, 1, with default handles.
std::vector<ArbGraphPt> three() {
    std::vector<ArbGraphPt> g = default5();
    g.erase(g.begin() + 3);
    g.erase(g.begin() + 1);
    return g;
}

std::vector<double> xs(const std::vector<ArbGraphPt>& g) {
    std::vector<double> out;
    for (const ArbGraphPt& p : g) out.push_back(p.vertex.x);
    return out;
}
std::vector<double> ys(const std::vector<ArbGraphPt>& g) {
    std::vector<double> out;
    for (const ArbGraphPt& p : g) out.push_back(p.vertex.y);
    return out;
}

class GraphButtons : public GraphPanelTest {
protected:
    void SetUp() override {
        GraphPanelTest::SetUp();
        constrain(false);
    }
    size_t add_n(const std::string& answer) {
        sim::Ui::instance().queue_prompt_answer(answer);
        const size_t before = graph().size();
        EXPECT_EQ(click(kAddN, kButtonsY), PF_Err_NONE);
        return graph().size() - before;
    }
};

TEST_F(GraphButtons, AddNTakesTheAnswerAsAnUntrustedCount) {
    struct Case {
        const char* answer;
        size_t added;
    } cases[] = {
        {"1", 1},       {"3", 3},         {"12", 9},          {"  +2xyz", 2},     {"0", 0},
        {"-3", 0},      {"abc", 0},       {"null", 0},        {"", 0},            {"99999999999999999999", 0},
        {"2147483648", 0}, {"2147483647", 9}, {"- 4", 0},
    };
    for (const Case& c : cases) {
        set_graph(default5());
        EXPECT_EQ(add_n(c.answer), c.added) << '"' << c.answer << '"';
    }
    EXPECT_EQ(sim::Ui::instance().scripts().size(), std::size(cases));
    EXPECT_EQ(sim::Ui::instance().scripts().front(), "prompt(\"Number of extra points to add (max 9):\", \"1\");");
}

TEST_F(GraphButtons, AddNSplitsTheLongestChordsInTurn) {
    EXPECT_EQ(add_n("2"), 2u);
    const std::vector<double> want{0, 0.125, 0.25, 0.375, 0.5, 0.75, 1};
    const std::vector<double> got = xs(graph());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST_F(GraphButtons, AddNStopsAt128Points) {
    std::vector<ArbGraphPt> many = default5();
    while (many.size() < 125) InsertBezierPoint(many, static_cast<int>(many.size()) - 2, 0.5);
    set_graph(many);
    EXPECT_EQ(add_n("9"), 3u);
    EXPECT_EQ(add_n("9"), 0u);
    // A script that fails adds nothing, whatever its text.
    set_graph(default5());
    sim::Ui::instance().fail_next_script(PF_Err_INTERNAL_STRUCT_DAMAGED, "5");
    EXPECT_EQ(add_n("5"), 0u);
}

TEST_F(GraphButtons, AddNRefusesWhileKeyframesExist) {
    add_key(0, default5());
    add_key(30, three());
    sim::Ui::instance().queue_prompt_answer("3");
    EXPECT_EQ(click(kAddN, kButtonsY), PF_Err_NONE);
    EXPECT_STREQ(fx_->out_data().return_msg, "Please remove all keyframes before using Create N Points");
    EXPECT_TRUE(sim::Ui::instance().scripts().empty());
    const auto k = keys();
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].size(), 5u);
    EXPECT_EQ(k[1].size(), 3u);
}

TEST_F(GraphButtons, FlipAndDistributeActOnEveryKeyAndTheCurrentValue) {
    std::vector<ArbGraphPt> bent = default5();
    bent[1].vertex.y = bent[1].copy_y = 0.5;
    add_key(0, default5());
    add_key(30, bent);
    select(2);
    // Flip Y, at time 0 (the first key is the current value).
    EXPECT_EQ(click(kFlipY, kButtonsY), PF_Err_NONE);
    auto k = keys();
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(ys(k[0]), (std::vector<double>{1, 1, 1, 1, 1}));
    EXPECT_EQ(ys(k[1]), (std::vector<double>{1, 0.5, 1, 1, 1}));
    EXPECT_EQ(selection(), -1);
    // Flip X mirrors the bent key left to right.
    EXPECT_EQ(click(kFlipX, kButtonsY), PF_Err_NONE);
    k = keys();
    EXPECT_EQ(ys(k[1]), (std::vector<double>{1, 1, 1, 0.5, 1}));
    EXPECT_EQ(xs(k[1]), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    // Distr X on keys of different sizes.
    std::vector<ArbGraphPt> squeezed = three();
    squeezed[1].vertex.x = squeezed[1].copy_x = 0.1;
    fx_->clear_keyframes(PARAM_ZARNICNESS_GRAPH);
    add_key(0, default5());
    add_key(30, squeezed);
    EXPECT_EQ(click(kDistrX, kButtonsY), PF_Err_NONE);
    k = keys();
    EXPECT_EQ(xs(k[1]), (std::vector<double>{0, 0.5, 1}));
}

TEST_F(GraphButtons, TangentButtonsReachEveryKeyAtTheSelectedIndex) {
    add_key(0, default5());
    add_key(30, default5());
    click(255, 35);  // point 3
    ASSERT_EQ(selection(), 3);
    EXPECT_EQ(click(kTangentX, kStraightY), PF_Err_NONE);
    auto k = keys();
    EXPECT_EQ(k[0][3].linear, 1);
    EXPECT_EQ(k[1][3].linear, 1);
    EXPECT_EQ(click(kTangentX, kDeleteY), PF_Err_NONE);
    k = keys();
    EXPECT_EQ(xs(k[0]), (std::vector<double>{0, 0.25, 0.5, 1}));
    EXPECT_EQ(xs(k[1]), (std::vector<double>{0, 0.25, 0.5, 1}));
    EXPECT_EQ(selection(), -1);
}

TEST_F(GraphButtons, KeyframeDeletesNeverTakeAKeysEndPoints) {
    add_key(0, default5());
    add_key(30, three());
    // Point 2 of the current value is the last point of the three-point key.
    click(175, 35);
    ASSERT_EQ(selection(), 2);
    EXPECT_EQ(click(kTangentX, kDeleteY), PF_Err_NONE);
    auto k = keys();
    EXPECT_EQ(xs(k[0]), (std::vector<double>{0, 0.25, 0.75, 1}));
    EXPECT_EQ(xs(k[1]), (std::vector<double>{0, 0.5, 1}));
    // Point 3 names no point of that key: it is left alone.
    click(255, 35);
    ASSERT_EQ(selection(), 2);  // x 0.75 is now point 2 of four
    click(95, 35);
    ASSERT_EQ(selection(), 1);
    EXPECT_EQ(click(kTangentX, kDeleteY), PF_Err_NONE);
    k = keys();
    EXPECT_EQ(xs(k[0]), (std::vector<double>{0, 0.75, 1}));
    EXPECT_EQ(xs(k[1]), (std::vector<double>{0, 1}));
    // The first key loses its last inner point; the second key's index 1 is its end point.
    click(255, 35);
    EXPECT_EQ(click(kTangentX, kDeleteY), PF_Err_NONE);
    k = keys();
    EXPECT_EQ(k[0].size(), 2u);
    EXPECT_EQ(k[1].size(), 2u);
}

TEST_F(GraphButtons, InsertingOnTheCurveInsertsOnEveryKey) {
    add_key(0, default5());
    add_key(30, three());
    EXPECT_EQ(click(55, 36), PF_Err_NONE);
    EXPECT_EQ(selection(), 1);
    const auto k = keys();
    ASSERT_EQ(k.size(), 2u);
    ASSERT_EQ(k[0].size(), 6u);
    EXPECT_NEAR(k[0][1].vertex.x, 0.125, 1e-12);
    // The second key's first segment (0 to 0.5) is split at the same t.
    ASSERT_EQ(k[1].size(), 4u);
    std::vector<ArbGraphPt> want = three();
    InsertBezierPoint(want, 0, 0.5);
    ApplyConstraints(want);
    EXPECT_EQ(std::memcmp(k[1].data(), want.data(), want.size() * sizeof(ArbGraphPt)), 0);
}

TEST_F(GraphButtons, HostFailuresDuringTheKeyPassStillChangeTheValueAndGiveEverythingBack) {
    add_key(0, default5());
    add_key(30, default5());
    add_key(60, default5());
    comp_.fail("AEGP_SetKeyframeValue", PF_Err_INTERNAL_STRUCT_DAMAGED, 1);
    EXPECT_EQ(click(kFlipY, kButtonsY), PF_Err_NONE);
    const auto k = keys();
    // The key at time 0 is the current value, changed regardless; the second key's set
    // failed and the third was not fetched.
    EXPECT_EQ(ys(k[0]), (std::vector<double>{1, 1, 1, 1, 1}));
    EXPECT_EQ(ys(k[1]), (std::vector<double>{0, 0, 0, 0, 0}));
    EXPECT_EQ(ys(k[2]), (std::vector<double>{0, 0, 0, 0, 0}));
    // And when the stream cannot be had at all, the current value still changes.
    comp_.fail("AEGP_GetNewEffectStreamByIndex");
    EXPECT_EQ(click(kFlipY, kButtonsY), PF_Err_NONE);
    EXPECT_EQ(ys(keys()[0]), (std::vector<double>{0, 0, 0, 0, 0}));
}

TEST_F(GraphButtons, AMissingKeyframeSuiteIsReportedAndNothingIsLeftHeld) {
    add_key(0, default5());
    withhold(kAEGPKeyframeSuite);
    EXPECT_NE(click(kFlipY, kButtonsY), PF_Err_NONE);
    give_back(kAEGPKeyframeSuite);
    EXPECT_EQ(sim::Suites::instance().outstanding(), 0);
}

}  // namespace
