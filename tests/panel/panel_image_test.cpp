// Pictures of the panel's controls, compared with reference images kept in the repository.
//
// Each scene is drawn through the entry point into the simulated panel and written to
// <build>/panel/<scene>.png for a look. It must match tests/data/panel/<scene>.png: a pixel
// differs when any channel is more than kChannelTolerance levels off, and at most
// kMaxDifferingFraction of the pixels may differ (text is drawn with the system's DejaVu
// Sans and may move by a level of antialiasing between library versions).
//
// The references are regenerated only deliberately, after checking the new pictures:
//     ZARNIC_UPDATE_PANEL_IMAGES=1 ./build/tests/core_tests --gtest_filter='PanelImages*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ArbString.hpp"
#include "panel_fixture.hpp"
#include "png_file.hpp"

namespace {

constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingFraction = 0.005;

class PanelImages : public PanelTest {
protected:
    // Compares the control's frame with its reference, writing the picture first.
    void check_scene(const std::string& scene, const PF_LRect& frame) {
        const sim::RgbaImage image = panel().image(frame);
        const std::filesystem::path out = std::filesystem::path(ZARNIC_BINARY_DIR) / "panel";
        std::filesystem::create_directories(out);
        std::string error;
        ASSERT_TRUE(sim::write_png((out / (scene + ".png")).string(), image, error)) << error;

        const std::filesystem::path reference =
            std::filesystem::path(ZARNIC_SOURCE_DIR) / "tests" / "data" / "panel" / (scene + ".png");
        if (std::getenv("ZARNIC_UPDATE_PANEL_IMAGES")) {
            std::filesystem::create_directories(reference.parent_path());
            ASSERT_TRUE(sim::write_png(reference.string(), image, error)) << error;
            return;
        }
        const auto expected = sim::read_png(reference.string(), error);
        ASSERT_TRUE(expected) << scene << ": " << error;
        ASSERT_EQ(expected->width, image.width);
        ASSERT_EQ(expected->height, image.height);
        size_t differing = 0;
        for (size_t i = 0; i < image.samples.size(); i += 4) {
            bool differs = false;
            for (size_t c = 0; c < 4; ++c)
                differs |= std::abs(int(image.samples[i + c]) - int(expected->samples[i + c])) > kChannelTolerance;
            differing += differs;
        }
        const double fraction = static_cast<double>(differing) / (image.width * image.height);
        EXPECT_LE(fraction, kMaxDifferingFraction) << scene << ": " << differing << " pixels differ";
    }

    // Stop 1 selected, the mouse over the "Reverse" button.
    void draw_editor() {
        ASSERT_EQ(panel().click(host(), fx(), PARAM_COLOR_GRADIENT, {131, 140}), PF_Err_NONE);
        ASSERT_EQ(panel().hover(host(), fx(), PARAM_COLOR_GRADIENT, {300, 165}), PF_Err_NONE);
        ASSERT_EQ(panel().draw(host(), fx(), PARAM_COLOR_GRADIENT), PF_Err_NONE);
        EXPECT_EQ(panel().last_event().evt_out_flags, PF_EO_HANDLED_EVENT);
    }
};

TEST_F(PanelImages, GradientEditorInEachRepeatModeAndColourSpace) {
    struct Scene {
        const char* name;
        A_long repeat_mode;
        A_long color_space;
    } scenes[] = {
        {"gradient_mode1_oklab", 1, 3}, {"gradient_mode2_oklab", 2, 3}, {"gradient_wrap_oklab", 3, 3},
        {"gradient_mirror_oklab", 4, 3}, {"gradient_mode1_rgb", 1, 1}, {"gradient_mode1_hsl", 1, 2},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        fx().value(PARAM_GRADIENT_REPEAT_MODE).u.pd.value = s.repeat_mode;
        fx().value(PARAM_COLOR_SPACE).u.pd.value = s.color_space;
        draw_editor();
        check_scene(s.name, kGradientFrame);
    }
}

TEST_F(PanelImages, TranslucentStopsShowTheCheckerboard) {
    set_stops({{0.0, 1, 1, 0.5f, 0}, {0.5, 0.2f, 0, 0.5f, 1}, {1.0, 1, 1, 1, 1}});
    draw_editor();
    check_scene("gradient_translucent", kGradientFrame);
}

TEST_F(PanelImages, PresetPickerWithARowUnderTheMouse) {
    ASSERT_EQ(panel().hover(host(), fx(), PARAM_GRADIENT_PRESETS, {100, 240 + 24 * 7 + 10}), PF_Err_NONE);
    ASSERT_EQ(panel().draw(host(), fx(), PARAM_GRADIENT_PRESETS), PF_Err_NONE);
    EXPECT_EQ(panel().last_event().evt_out_flags, PF_EO_HANDLED_EVENT);
    check_scene("gradient_presets", kPresetsFrame);
}

TEST_F(PanelImages, LightNameFieldEmptyAndSet) {
    ASSERT_EQ(panel().draw(host(), fx(), PARAM_LIGHT_NAME_PREFIX), PF_Err_NONE);
    check_scene("light_name_empty", kLightNameFrame);
    std::vector<uint8_t> value(kArbStringSize, 0);
    const std::string name = "Key Light";
    std::copy(name.begin(), name.end(), value.begin());
    ASSERT_EQ(fx().set_arb_bytes(PARAM_LIGHT_NAME_PREFIX, value), PF_Err_NONE);
    ASSERT_EQ(panel().draw(host(), fx(), PARAM_LIGHT_NAME_PREFIX), PF_Err_NONE);
    check_scene("light_name_key_light", kLightNameFrame);
}

}  // namespace
