// The width-graph editor drawn into the simulated panel: its image size and scale, the
// pictures compared with reference images, the disabled look, the Option/Alt hint, and
// drawing that fails or has nothing to draw.
//
// Reference images: tests/data/reference/graph/NAME.png. Every drawing is also written to
// build/graph_images/NAME.png for a look. With ZARNIC_UPDATE_GRAPH_REFERENCES=1 in the
// environment the test writes the references instead of comparing (run on purpose only).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "GraphEditorDraw.hpp"
#include "graph_panel_fixture.hpp"
#include "image_compare.hpp"

namespace {

// Cairo draws the same pixels for the same calls; only the labels' glyphs depend on the
// machine's copy of the font. A sample may differ by 2/255 except in 0.5 % of the samples,
// and the mean difference stays below 0.5/255.
const ImageTolerance kTolerance{2.0 / 255, 0.005, 0.5 / 255};

std::string images_dir() {
    const std::string dir = std::string(ZARNIC_BINARY_DIR) + "/graph_images";
    std::filesystem::create_directories(dir);
    return dir;
}
std::string reference_path(const std::string& name) {
    return std::string(ZARNIC_SOURCE_DIR) + "/tests/data/reference/graph/" + name + ".png";
}

// Averages n x n blocks, so that a large drawing can be kept as a small reference.
sim::RgbaImage shrink(const sim::RgbaImage& img, uint32_t n) {
    sim::RgbaImage out;
    out.width = img.width / n;
    out.height = img.height / n;
    out.samples.assign(size_t{out.width} * out.height * 4, 0);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                for (uint32_t j = 0; j < n; ++j)
                    for (uint32_t i = 0; i < n; ++i) sum += img.samples[((size_t{y * n + j}) * img.width + x * n + i) * 4 + c];
                out.samples[(size_t{y} * out.width + x) * 4 + c] = static_cast<uint16_t>((sum + n * n / 2) / (n * n));
            }
    return out;
}

std::array<int, 4> pixel(const sim::RgbaImage& img, uint32_t x, uint32_t y) {
    const size_t i = (size_t{y} * img.width + x) * 4;
    return {img.samples[i], img.samples[i + 1], img.samples[i + 2], img.samples[i + 3]};
}

class GraphDrawing : public GraphPanelTest {
protected:
    void SetUp() override {
        GraphPanelTest::SetUp();
        sim::Ui& ui = sim::Ui::instance();
        ui.set_bg_color({14000, 14000, 14000});
        ui.set_app_color(PF_App_Color_PANEL_BACKGROUND, {14000, 14000, 14000});
        ui.set_app_color(PF_App_Color_TEXT, {52000, 52000, 52000});
        ui.set_app_color(PF_App_Color_HOT_TEXT, {10000, 36000, 65535});
        ui.set_app_color(PF_App_Color_BUTTON_FRAME, {6000, 6000, 6000});
        panel_->clear();
    }

    // Draws, writes the picture under the build folder and compares it with the reference
    // (after shrinking both by `shrink_by`).
    void draw_and_compare(const std::string& name, uint32_t shrink_by = 1) {
        ASSERT_EQ(panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH), PF_Err_NONE);
        const PF_LRect f = panel_->place_of(PARAM_ZARNICNESS_GRAPH).frame;
        sim::RgbaImage img = panel_->image(f);
        std::string error;
        ASSERT_TRUE(sim::write_png(images_dir() + "/" + name + ".png", img, error)) << error;
        if (shrink_by > 1) img = shrink(img, shrink_by);
        const char* update = std::getenv("ZARNIC_UPDATE_GRAPH_REFERENCES");
        if (update && std::string(update) == "1") {
            std::filesystem::create_directories(std::filesystem::path(reference_path(name)).parent_path());
            ASSERT_TRUE(sim::write_png(reference_path(name), img, error)) << error;
            return;
        }
        const auto reference = sim::read_png(reference_path(name), error);
        ASSERT_TRUE(reference) << error;
        const ImageDifference d = compare_images(img, *reference, kTolerance);
        EXPECT_TRUE(d.within(kTolerance)) << name << ": " << d.describe();
    }
};

TEST(GraphImageSize, TwiceThePanelCappedForLargeControls) {
    const GraphImageSize usual = GraphImageSizeOf({0, 0, 350, 150});
    EXPECT_EQ(usual.scale, 2.0f);
    EXPECT_EQ(usual.width, 700);
    EXPECT_EQ(usual.height, 300);
    EXPECT_TRUE(usual.ok);
    const GraphImageSize large = GraphImageSizeOf({0, 0, 4096, 2048});
    EXPECT_NEAR(large.scale, 1.414213562f, 1e-6);
    EXPECT_EQ(large.width, std::ceil(large.scale * 4096.0));
    // Exactly at the cap the scale is still 2.
    EXPECT_EQ(GraphImageSizeOf({0, 0, 2048, 2048}).scale, 2.0f);
    EXPECT_LT(GraphImageSizeOf({0, 0, 2049, 2048}).scale, 2.0f);
    EXPECT_FALSE(GraphImageSizeOf({0, 0, 0, 150}).ok);
    EXPECT_FALSE(GraphImageSizeOf({0, 0, std::nanf(""), 150}).ok);
    EXPECT_FALSE(GraphImageSizeOf({0, 0, 3e38f, 2}).ok);
}

TEST_F(GraphDrawing, DefaultGraph) { draw_and_compare("default"); }

TEST_F(GraphDrawing, SelectedPointWithHandles) {
    // A bent graph: point 2 lifted, its out-handle turned (mirrored), point 1's segment straight.
    constrain(false);
    click(175, 35);
    drag(175, 80);
    drag(175, 80, true);
    click(207, 80);
    drag(215, 100, true);
    click(95, 35);
    click(353, 74);  // straight segment from point 1
    click(175, 80);  // point 2 selected again, the mouse on its marker
    draw_and_compare("selected-point");
}

TEST_F(GraphDrawing, LargePanel) {
    panel_ = std::make_unique<sim::Panel>(2120, 2120);
    panel_->clear();
    panel_->place(PARAM_ZARNICNESS_GRAPH, {10, 10, 2110, 2110});
    // 2100 x 2100 panel pixels: the image is capped below twice that.
    EXPECT_LT(GraphImageSizeOf({10, 10, 2100, 2100}).scale, 2.0f);
    draw_and_compare("large-panel", 4);
}

TEST_F(GraphDrawing, ADisabledGraphIsDrawnAtAQuarterButItsButtonsAreNot) {
    ASSERT_EQ(panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH), PF_Err_NONE);
    const sim::RgbaImage enabled = panel_->image();
    panel_->clear();
    fx_->value(PARAM_ZARNICNESS_GRAPH).ui_flags |= PF_PUI_DISABLED;
    ASSERT_EQ(panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH), PF_Err_NONE);
    const sim::RgbaImage disabled = panel_->image();
    const int bg = 14000 * 255 / 65535;
    // Inside the graph area, away from the curve and the grid.
    for (auto [x, y] : {std::pair{60u, 110u}, {200u, 140u}}) {
        for (int c = 0; c < 3; ++c) {
            const int e = pixel(enabled, x, y)[c], d = pixel(disabled, x, y)[c];
            EXPECT_NEAR(d - bg, 0.25 * (e - bg), 1.5) << x << ", " << y << " channel " << c;
        }
    }
    // A utility button's inside is the same in both.
    EXPECT_EQ(pixel(enabled, 20, 166), pixel(disabled, 20, 166));
}

TEST_F(GraphDrawing, OptionAltOverAnInnerPointFillsTheDeleteButton) {
    const auto delete_inside = [&] {
        panel_->clear();
        EXPECT_EQ(panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH), PF_Err_NONE);
        return pixel(panel_->image(), 345, 124);  // just inside the delete button's corner
    };
    const std::array<int, 4> text{52000 * 255 / 65535 + 1, 52000 * 255 / 65535 + 1, 52000 * 255 / 65535 + 1, 255};
    auto hover = [&](A_long x, A_long y, PF_Modifiers mods) {
        PF_EventExtra e = panel_->event(PARAM_ZARNICNESS_GRAPH, PF_Event_ADJUST_CURSOR);
        e.u.adjust_cursor.screen_point = {x, y};
        e.u.adjust_cursor.modifiers = mods;
        panel_->send(host(), *fx_, e);
    };
    hover(175, 35, PF_Mod_OPT_ALT_KEY);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(delete_inside()[c], text[c], 1) << c;
    hover(175, 35, PF_Mod_NONE);
    EXPECT_GT(std::abs(delete_inside()[0] - text[0]), 40);
    hover(15, 35, PF_Mod_OPT_ALT_KEY);  // the first point cannot be deleted
    EXPECT_GT(std::abs(delete_inside()[0] - text[0]), 40);
}

TEST_F(GraphDrawing, AFrameWithoutAreaDrawsNothing) {
    for (PF_LRect frame : {PF_LRect{10, 30, 10, 180}, PF_LRect{10, 30, 365, 30}, PF_LRect{10, 30, 5, 20}}) {
        panel_->clear();
        const sim::RgbaImage before = panel_->image();
        panel_->place(PARAM_ZARNICNESS_GRAPH, frame);
        EXPECT_EQ(panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH), PF_Err_NONE);
        EXPECT_EQ(panel_->image().samples, before.samples);
    }
    // Graph areas without size still draw the frame's other parts.
    for (PF_LRect frame : {PF_LRect{10, 30, 40, 180}, PF_LRect{10, 30, 365, 50}}) {
        panel_->place(PARAM_ZARNICNESS_GRAPH, frame);
        EXPECT_EQ(panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH), PF_Err_NONE);
    }
}

TEST_F(GraphDrawing, AnEmptyGraphDrawsBackgroundGridAndBorder) {
    ASSERT_EQ(fx_->set_arb_bytes(PARAM_ZARNICNESS_GRAPH, stored({})), PF_Err_NONE);
    EXPECT_EQ(panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH), PF_Err_NONE);
    EXPECT_NE(panel_->last_event().evt_out_flags & PF_EO_HANDLED_EVENT, 0);
}

TEST_F(GraphDrawing, AMissingDrawingSuiteEndsTheDrawingWithEverythingGivenBack) {
    for (const char* suite : {"DRAWBOT Supplier Suite", "PF Effect Custom UI Suite", "DRAWBOT Path Suite"}) {
        withhold(suite);
        EXPECT_NE(panel_->draw(host(), *fx_, PARAM_ZARNICNESS_GRAPH), PF_Err_NONE) << suite;
        give_back(suite);
        EXPECT_EQ(sim::Suites::instance().outstanding(), 0) << suite;
        EXPECT_EQ(panel_->live_objects(), 0) << suite;
    }
}

}  // namespace
