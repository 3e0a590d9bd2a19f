// The render command through the plug-in module: checkouts, the copy-through without
// prepared strokes, failures that leave the output alone, and the frame's gradients.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "ParamIndex.hpp"
#include "PreRenderHandoff.hpp"
#include "frame_messages.hpp"
#include "host_param_suites.h"
#include "records.hpp"
#include "render.hpp"
#include "sim_color_settings.hpp"
#include "sim_comp.hpp"
#include "sim_effect_fixture.hpp"
#include "sim_smart_pre_render.hpp"
#include "sim_smart_render.hpp"
#include "sim_world.hpp"
#include "stored_gradient.hpp"

namespace {

using renderer::PathVertex2;
using renderer::PreRenderData;
using renderer::TrimmedPath2;

constexpr int kW = 48, kH = 24;

std::vector<PathVertex2> constant_profile() {
    PathVertex2 a, b;
    a.point = a.in = {0.0, 1.0};
    a.out = {1.0 / 3, 1.0};
    b.point = b.out = {1.0, 1.0};
    b.in = {2.0 / 3, 1.0};
    return {a, b};
}

// A horizontal straight piece from x0 to x1 at height y.
TrimmedPath2 line(double x0, double x1, double y, uint64_t path_index) {
    TrimmedPath2 piece;
    for (double x : {x0, x1}) {
        PathVertex2 v;
        v.point = v.in = v.out = {x, y};
        piece.vertices.push_back(v);
    }
    piece.vertices[0].out = {x0 + (x1 - x0) / 3, y};
    piece.vertices[1].in = {x1 - (x1 - x0) / 3, y};
    piece.width_end = piece.gradient_end = 1.0;
    piece.path_index = path_index;
    return piece;
}

// Flat-pen strokes of width `width`, butt caps, one per line; path i uses gradient i.
PreRenderData strokes(const std::vector<TrimmedPath2>& lines, double width = 8) {
    PreRenderData data;
    data.pen_shape = PenShape::Flat;
    data.thickness_graph = constant_profile();
    data.trimmed_paths = lines;
    for (size_t i = 0; i < lines.size(); ++i) data.path_configs.push_back({width, static_cast<uint32_t>(i)});
    data.cap = renderer::LineCap::Butt;
    data.join = renderer::LineJoin::Round;
    data.cap_limit = data.join_limit = 4;
    data.path_tolerance = data.width_tolerance = 0.05;
    return data;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SmartRenderTest : public SimEffectTest {
protected:
    void SetUp() override {
        SimEffectTest::SetUp();
        ASSERT_EQ(host().setup(), PF_Err_NONE);
        fx_ = &host().create_instance();
        // Gamma "Off" unless a test asks for the scene's: the scene gamma is a test of its own.
        fx().value(PARAM_GAMMA_MODE).u.pd.value = 3;
    }
    void TearDown() override {
        if (fx_) host().destroy_instance(*fx_);
        SimEffectTest::TearDown();
    }

    sim::Instance& fx() { return *fx_; }

    PF_Err render(sim::World& input, sim::World& output, void* pre_render_data, sim::SmartRenderCall* record = nullptr) {
        sim::SmartRenderCall call;
        call.input = &input.def();
        call.output = &output.def();
        call.bit_depth = static_cast<A_short>(output.bit_depth());
        call.pre_render_data = pre_render_data;
        call.request.rect = {0, 0, output.def().width, output.def().height};
        const sim::EffectEntry entry = [&](PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef** p, PF_LayerDef* o,
                                           void* extra) { return host().send(cmd, fx_, p, o, extra); };
        fx().out_data().return_msg[0] = '\0';
        const PF_Err err = sim::send_smart_render(entry, &fx().in_data(), &fx().out_data(), call);
        if (record) *record = call;
        return err;
    }

    std::string log() const { return read_file(home() + "/state/Velquor/zarnic_pro_error_log.txt"); }

    // A patterned input layer: every byte its own.
    static void pattern(sim::World& world) {
        for (A_long y = 0; y < world.def().height; ++y) {
            unsigned char* row = world.row(y);
            for (A_long i = 0; i < world.def().rowbytes; ++i) row[i] = static_cast<unsigned char>(y * 31 + i * 7 + 1);
        }
    }

private:
    sim::Instance* fx_ = nullptr;
};

TEST_F(SmartRenderTest, WithoutPreparedStrokesTheInputIsCopiedThrough) {
    for (int depth : {8, 16, 32}) {
        SCOPED_TRACE(depth);
        sim::World input(kW, kH, depth), output(kW, kH, depth);
        pattern(input);
        output.fill_bytes(0xAB);
        PreRenderHandoff empty;
        for (void* block : {static_cast<void*>(nullptr), static_cast<void*>(&empty)}) {
            output.fill_bytes(0xAB);
            ASSERT_EQ(render(input, output, block), PF_Err_NONE);
            for (A_long y = 0; y < kH; ++y)
                ASSERT_EQ(std::memcmp(input.row(y), output.row(y), size_t(kW) * sim::pixel_bytes(depth)), 0) << y;
        }
    }
}

// The output's origin is where the layer's corner lies in the output: the layer's pixel
// (x, y) lands on output pixel (x + 5, y + 3); what the layer does not cover stays clear.
TEST_F(SmartRenderTest, CopyThroughFollowsTheOutputOrigin) {
    sim::World input(kW, kH, 8), output(kW, kH, 8);
    pattern(input);
    fx().in_data().output_origin_x = 5;
    fx().in_data().output_origin_y = 3;
    ASSERT_EQ(render(input, output, nullptr), PF_Err_NONE);
    for (A_long y = 3; y < kH; ++y)
        ASSERT_EQ(std::memcmp(output.row(y) + 5 * 4, input.row(y - 3), size_t(kW - 5) * 4), 0) << y;
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(output.channel(0, 0, c), 0.0);
        EXPECT_EQ(output.channel(4, 10, c), 0.0);
        EXPECT_EQ(output.channel(20, 2, c), 0.0);
    }
}

TEST_F(SmartRenderTest, StrokesAreDrawnOverAClearedOutput) {
    sim::World input(kW, kH, 8), output(kW, kH, 8);
    pattern(input);
    output.fill_bytes(0xAB);
    PreRenderHandoff handoff;
    handoff.data = strokes({line(4, 44, 12, 0)});
    ASSERT_EQ(render(input, output, &handoff), PF_Err_NONE);
    EXPECT_EQ(output.channel(24, 12, 0), 1.0);   // on the stroke
    EXPECT_EQ(output.channel(24, 2, 0), 0.0);    // cleared, not the input
    EXPECT_EQ(output.channel(1, 12, 0), 0.0);
}

// A failure before the output is cleared leaves it exactly as the host gave it, returns
// the failure and logs it; the renderer is not called.
TEST_F(SmartRenderTest, AFailedCheckoutLeavesTheOutputAlone) {
    sim::World input(kW, kH, 8), output(kW, kH, 8);
    pattern(input);
    PreRenderHandoff handoff;
    handoff.data = strokes({line(4, 44, 12, 0)});
    for (void* block : {static_cast<void*>(nullptr), static_cast<void*>(&handoff)}) {
        output.fill_bytes(0xAB);
        fx().fail_checkouts(PARAM_MASTER_OPACITY, PF_Err_INTERNAL_STRUCT_DAMAGED);
        sim::SmartRenderCall call;
        EXPECT_EQ(render(input, output, block, &call), PF_Err_INTERNAL_STRUCT_DAMAGED);
        fx().fail_checkouts(PARAM_MASTER_OPACITY, PF_Err_NONE);
        EXPECT_EQ(call.input_checkouts, 0);
        EXPECT_EQ(call.output_checkouts, 0);
        EXPECT_EQ(fx().outstanding_checkouts(), 0);
    }
    const std::string text = log();
    EXPECT_NE(text.find("SmartRender checkout PF_Err_INTERNAL_STRUCT_DAMAGED"), std::string::npos) << text;
    // With an output world but an earlier failure, the prepared strokes are not drawn.
    output.fill_bytes(0xAB);
    sim::SmartRenderCall call;
    call.input = &input.def();
    // Same failure, reached after the output was checked out: a solid colour that cannot be read.
    fx().value(PARAM_COLOR_MODE).u.pd.value = 1;
    fx().value(PARAM_SOLID_COLOR).param_type = PF_Param_SLIDER;  // the colour suite refuses it
    EXPECT_EQ(render(input, output, &handoff), PF_Err_BAD_CALLBACK_PARAM);
    fx().value(PARAM_SOLID_COLOR).param_type = PF_Param_COLOR;
    EXPECT_NE(log().find("SmartRender renderer::render() - PF_Err_BAD_CALLBACK_PARAM - input: 48x24, output: 48x24"),
              std::string::npos)
        << log();
}

TEST_F(SmartRenderTest, AFailedOutputCheckoutIsReturned) {
    sim::World input(kW, kH, 8), output(kW, kH, 8);
    output.fill_bytes(0xAB);
    sim::SmartRenderCall call;
    call.output_checkout_error = PF_Err_OUT_OF_MEMORY;
    const sim::EffectEntry entry = [&](PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef** p, PF_LayerDef* o,
                                       void* extra) { return host().send(cmd, &fx(), p, o, extra); };
    call.input = &input.def();
    call.output = &output.def();
    EXPECT_EQ(sim::send_smart_render(entry, &fx().in_data(), &fx().out_data(), call), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(output.channel(0, 0, 0), 0xAB / 255.0);
}

// A host that hands out an output whose rows cannot hold the bit depth it asks for would
// be overrun by the row copy; the frame is refused instead.
TEST_F(SmartRenderTest, AnOutputTooNarrowForTheBitDepthIsRefused) {
    sim::World input(kW, kH, 8), output(kW, kH, 8);
    output.fill_bytes(0xAB);
    PreRenderHandoff handoff;
    handoff.data = strokes({line(4, 44, 12, 0)});
    sim::SmartRenderCall call;
    call.input = &input.def();
    call.output = &output.def();
    call.bit_depth = 32;
    call.pre_render_data = &handoff;
    const sim::EffectEntry entry = [&](PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef** p, PF_LayerDef* o,
                                       void* extra) { return host().send(cmd, &fx(), p, o, extra); };
    EXPECT_EQ(sim::send_smart_render(entry, &fx().in_data(), &fx().out_data(), call), PF_Err_BAD_CALLBACK_PARAM);
    for (A_long y = 0; y < kH; ++y) EXPECT_EQ(output.channel(0, y, 0), 0xAB / 255.0);
}

TEST_F(SmartRenderTest, AMissingParameterSuiteIsReportedAndEverythingReleased) {
    sim::World input(kW, kH, 8), output(kW, kH, 8);
    for (const char* suite : {kPFAngleParamSuite, kPFColorParamSuite}) {
        withhold(suite);
        EXPECT_EQ(render(input, output, nullptr), A_Err_MISSING_SUITE) << suite;
        EXPECT_STREQ(fx().out_data().return_msg, "Not able to acquire AEFX Suite.");
        EXPECT_TRUE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
        give_back(suite);
        EXPECT_EQ(sim::Suites::instance().outstanding(), 0);
        EXPECT_EQ(fx().outstanding_checkouts(), 0);
    }
}

TEST_F(SmartRenderTest, TheParametricShapeWarningIsShownAndStrokesStillDrawn) {
    sim::World input(kW, kH, 8), output(kW, kH, 8);
    PreRenderHandoff handoff;
    handoff.warnings.parametric_shape = true;
    handoff.data = strokes({line(4, 44, 12, 0)});
    fx().out_data().out_flags = 0;
    ASSERT_EQ(render(input, output, &handoff), PF_Err_NONE);
    EXPECT_STREQ(fx().out_data().return_msg, kParametricShapeMessage);
    EXPECT_TRUE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_EQ(output.channel(24, 12, 0), 1.0);
}

// A frame larger than the device's texture limit: the renderer's message reaches the host
// after "Zarnic Pro: ", the result is 512, and the failure is logged.
TEST_F(SmartRenderTest, RendererMessagesReachTheReturnMessage) {
    const A_long wide = 70000;
    sim::World input(wide, 1, 8), output(wide, 1, 8);
    PreRenderHandoff handoff;
    handoff.data = strokes({line(4, 4000, 0.5, 0)});
    ASSERT_EQ(render(input, output, &handoff), PF_Err_INTERNAL_STRUCT_DAMAGED);
    const std::string message = fx().out_data().return_msg;
    EXPECT_EQ(message.rfind("Zarnic Pro: this frame's output is 70000 x 1 pixels, more than the ", 0), 0u) << message;
    EXPECT_NE(log().find("SmartRender renderer::render() - this frame's output is 70000 x 1 pixels"),
              std::string::npos);
}

// Memory that cannot be had during the render command fails that frame in words, with nothing
// left checked out or acquired; the next frame is drawn.
TEST_F(SmartRenderTest, AnAllocationFailureIsAWordedRefusalAndTheNextFrameDraws) {
    sim::World input(kW, kH, 8), output(kW, kH, 8);
    PreRenderHandoff handoff;
    handoff.data = strokes({line(4, 44, 12, 0)});
    const auto checkout = fx().in_data().inter.checkout_param;
    fx().in_data().inter.checkout_param = checkout_without_memory;
    EXPECT_EQ(render(input, output, &handoff), PF_Err_INTERNAL_STRUCT_DAMAGED);
    fx().in_data().inter.checkout_param = checkout;
    EXPECT_EQ(std::string(fx().out_data().return_msg), "Zarnic Pro: " + renderer::out_of_memory_message());
    EXPECT_TRUE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_EQ(fx().outstanding_checkouts(), 0);
    EXPECT_NE(log().find("Zarnic Pro: there was not enough memory to draw this frame"), std::string::npos) << log();

    ASSERT_EQ(render(input, output, &handoff), PF_Err_NONE);
    EXPECT_EQ(output.channel(24, 12, 0), 1.0);
}

// Solid colour, master opacity and the repeater's per-copy opacity and hue: three strokes,
// one per copy (gradient index = copy), read back at their centres.
TEST_F(SmartRenderTest, MasterOpacityAndPerCopyGradients) {
    struct Case {
        double master, copy_opacity, copy_hue;
        float alpha[3];
        float rgb[3][3];
    };
    const Case cases[] = {
        {100, 100, 0, {1, 1, 1}, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
        {50, 100, 0, {0.5f, 0.5f, 0.5f}, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
        {100, 50, 0, {1, 0.5f, 0.25f}, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
        {100, 100, -120, {1, 1, 1}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.master + c.copy_opacity * 7 + c.copy_hue);
        fx().value(PARAM_COLOR_MODE).u.pd.value = 1;  // "Solid"
        fx().value(PARAM_SOLID_COLOR).u.cd.value = {255, 255, 0, 0};
        fx().value(PARAM_MASTER_OPACITY).u.fs_d.value = c.master;
        fx().value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
        fx().value(PARAM_TOTAL_COPIES).u.sd.value = 3;
        fx().value(PARAM_REPEATER_OPACITY_PERCENT).u.fs_d.value = c.copy_opacity;
        fx().value(PARAM_REPEATER_HUE_SHIFT).u.ad.value = static_cast<PF_Fixed>(c.copy_hue * 65536);
        sim::World input(kW, kH, 32), output(kW, kH, 32);
        PreRenderHandoff handoff;
        handoff.data = strokes({line(4, 44, 4, 0), line(4, 44, 12, 1), line(4, 44, 20, 2)}, 6);
        ASSERT_EQ(render(input, output, &handoff), PF_Err_NONE);
        for (int j = 0; j < 3; ++j) {
            const int y = 4 + 8 * j;
            EXPECT_NEAR(output.channel(24, y, 0), c.alpha[j], 1e-3) << j;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(output.channel(24, y, k + 1), c.rgb[j][k], 2e-3) << j << " " << k;
        }
    }
}

// 8, 16 and 32-bit renders of the same frame agree within the 8-bit step.
TEST_F(SmartRenderTest, BitDepthsAgreeWithinQuantisation) {
    fx().value(PARAM_COLOR_SPACE).u.pd.value = 1;
    PreRenderHandoff handoff;
    handoff.data = strokes({line(3.3, 44.6, 11.7, 0)}, 9.5);
    sim::World in8(kW, kH, 8), out8(kW, kH, 8), in16(kW, kH, 16), out16(kW, kH, 16), in32(kW, kH, 32),
        out32(kW, kH, 32);
    ASSERT_EQ(render(in8, out8, &handoff), PF_Err_NONE);
    ASSERT_EQ(render(in16, out16, &handoff), PF_Err_NONE);
    ASSERT_EQ(render(in32, out32, &handoff), PF_Err_NONE);
    double covered = 0;
    for (A_long y = 0; y < kH; ++y) {
        for (A_long x = 0; x < kW; ++x) {
            covered += out32.channel(x, y, 0);
            for (int c = 0; c < 4; ++c) {
                const double f = out32.channel(x, y, c);
                ASSERT_NEAR(out8.channel(x, y, c), f, 1.0 / 255 + 1e-6) << x << "," << y << " c" << c;
                ASSERT_NEAR(out16.channel(x, y, c), f, 2.0 / 32768) << x << "," << y << " c" << c;
            }
        }
    }
    EXPECT_GT(covered, 100.0);
}

// Stops read from stored bytes may carry any float. Whatever they hold, the drawn pixels
// are finite and within the host's maximum at every depth, and the stored value is left
// exactly as it was.
TEST_F(SmartRenderTest, HostileStoredGradientColoursGiveSanePixels) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<ArbGradientPt> stops = {{0.0, kInf, 1e30f, -kInf, kNaN},
                                              {0.5, 1e30f, kNaN, kInf, -1e30f},
                                              {1.0, -1.0f, 5.0f, 0.5f, 2.0f}};
    for (int space : {1, 2, 3}) {
        fx().value(PARAM_COLOR_SPACE).u.pd.value = space;
        const std::vector<uint8_t> bytes = stored_gradient(stops);
        ASSERT_EQ(fx().set_arb_bytes(PARAM_COLOR_GRADIENT, bytes), PF_Err_NONE);
        PreRenderHandoff handoff;
        handoff.data = strokes({line(4, 44, 12, 0)}, 10);
        for (int depth : {16, 32}) {
            SCOPED_TRACE(testing::Message() << "space " << space << " depth " << depth);
            sim::World input(kW, kH, depth), output(kW, kH, depth);
            ASSERT_EQ(render(input, output, &handoff), PF_Err_NONE);
            double covered = 0;
            for (A_long y = 0; y < kH; ++y) {
                for (A_long x = 0; x < kW; ++x) {
                    covered += output.channel(x, y, 0);
                    for (int c = 0; c < 4; ++c) {
                        const double v = output.channel(x, y, c);
                        ASSERT_TRUE(v >= 0.0 && v <= 1.0) << x << "," << y << " c" << c << ": " << v;
                    }
                }
            }
            EXPECT_GT(covered, 10.0);
        }
        EXPECT_EQ(fx().arb_bytes(PARAM_COLOR_GRADIENT), bytes);
    }
}

// 256 stops at "Gradient Repeat" 1000 failed from 17 repeater copies on (out of memory, or
// the GPU's work failed): every copy's list of 256 000 stops went to the GPU, past its
// storage binding limit. The copies now share the tiled list.
TEST_F(SmartRenderTest, SeventeenCopiesOfAThousandRepeatsDraw) {
    fx().value(PARAM_COLOR_MODE).u.pd.value = 2;  // "Gradient"
    ASSERT_EQ(fx().set_arb_bytes(PARAM_COLOR_GRADIENT, stored_gradient(many_stops(256))), PF_Err_NONE);
    fx().value(PARAM_GRADIENT_REPEAT).u.fs_d.value = 1000;
    fx().value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
    fx().value(PARAM_TOTAL_COPIES).u.sd.value = 17;
    for (double copy_cycle : {0.0, 90.0}) {
        SCOPED_TRACE(copy_cycle);
        fx().value(PARAM_REPEATER_GRADIENT_CYCLE).u.ad.value = static_cast<PF_Fixed>(copy_cycle * 65536);
        sim::World input(kW, kH, 8), output(kW, kH, 8);
        PreRenderHandoff handoff;
        handoff.data = strokes({line(4, 44, 12, 0)}, 10);
        ASSERT_EQ(render(input, output, &handoff), PF_Err_NONE) << fx().out_data().return_msg;
        double covered = 0;
        for (A_long x = 0; x < kW; ++x) covered += output.channel(x, 12, 0);
        EXPECT_GT(covered, 30.0);
    }
}

// Copies that each colour every stop of a long gradient their own way need more stops on the
// GPU than a frame may hold: the frame is refused before they are built, in words that tell
// what to change, and the output stays cleared.
TEST_F(SmartRenderTest, GradientStopsOverTheBudgetAreRefusedInWords) {
    fx().value(PARAM_COLOR_MODE).u.pd.value = 2;
    ASSERT_EQ(fx().set_arb_bytes(PARAM_COLOR_GRADIENT, stored_gradient(many_stops(65536))), PF_Err_NONE);
    fx().value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
    fx().value(PARAM_TOTAL_COPIES).u.sd.value = 1000;
    fx().value(PARAM_REPEATER_HUE_SHIFT).u.ad.value = 10 * 65536;
    sim::World input(kW, kH, 8), output(kW, kH, 8);
    pattern(output);
    PreRenderHandoff handoff;
    handoff.data = strokes({line(4, 44, 12, 0)}, 10);
    ASSERT_EQ(render(input, output, &handoff), PF_Err_INTERNAL_STRUCT_DAMAGED);
    const std::string message = fx().out_data().return_msg;
    EXPECT_EQ(message.rfind("Zarnic Pro: the gradient needs ", 0), 0u) << message;
    EXPECT_LE(message.size() - std::strlen("Zarnic Pro: "), renderer::kMaxUserMessageBytes) << message;
    EXPECT_NE(message.find("\"Hue Shift\" 0"), std::string::npos) << message;
    EXPECT_NE(log().find("SmartRender renderer::render() - the gradient needs "), std::string::npos);
    for (A_long x = 0; x < kW; ++x) EXPECT_EQ(output.channel(x, 12, 0), 0.0) << x;
}

}  // namespace

namespace {

// "Auto" takes the comp's working-space gamma from 1.6 on; below it no correction is made,
// the same as "Off".
TEST_F(SmartRenderTest, GammaAutoBelowTheThresholdEqualsOff) {
    sim::Comp comp(kW, kH);
    comp.add_effect(comp.add_layer(AEGP_ObjectType_AV, u"Layer"), fx().in_data().effect_ref);
    PreRenderHandoff handoff;
    handoff.data = strokes({line(3, 45, 12, 0)}, 14);
    auto frame = [&](int mode, double custom = 1.0) {
        fx().value(PARAM_GAMMA_MODE).u.pd.value = mode;
        fx().value(PARAM_GAMMA_FACTOR).u.fs_d.value = custom;
        sim::World input(kW, kH, 32), output(kW, kH, 32);
        EXPECT_EQ(render(input, output, &handoff), PF_Err_NONE);
        std::vector<unsigned char> bytes;
        for (A_long y = 0; y < kH; ++y) bytes.insert(bytes.end(), output.row(y), output.row(y) + kW * 16);
        return bytes;
    };
    const auto off = frame(3);
    sim::set_working_space_gamma(comp, 1.59f);
    EXPECT_EQ(frame(1), off);
    sim::set_working_space_gamma(comp, 1.0f);
    EXPECT_EQ(frame(1), off);
    sim::set_working_space_gamma(comp, 2.4f);
    const auto auto_24 = frame(1);
    EXPECT_NE(auto_24, off);
    EXPECT_EQ(auto_24, frame(2, 2.4));
    EXPECT_EQ(sim::live_color_profiles(), 0);
}

// Without a usable GPU both SmartFX commands answer 512 at once. The Vulkan loader reads
// its driver list once per process, so this runs in a fresh child.
int no_gpu_failures() {
    ScopedTempHome home;
    ::setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
    ::setenv("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
    int failures = 0;
    sim::EffectHost host(ZARNIC_PLUGIN_PATH);
    failures += host.setup() != PF_Err_NONE;
    sim::Instance& fx = host.create_instance();
    const sim::EffectEntry entry = [&](PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef** p, PF_LayerDef* o,
                                       void* extra) { return host.send(cmd, &fx, p, o, extra); };
    sim::PreRenderCall pre;
    pre.request.rect = {0, 0, kW, kH};
    failures += sim::send_smart_pre_render(entry, &fx.in_data(), &fx.out_data(), pre) != PF_Err_INTERNAL_STRUCT_DAMAGED;
    sim::World input(kW, kH, 8), output(kW, kH, 8);
    output.fill_bytes(0xAB);
    sim::SmartRenderCall call;
    call.input = &input.def();
    call.output = &output.def();
    failures += sim::send_smart_render(entry, &fx.in_data(), &fx.out_data(), call) != PF_Err_INTERNAL_STRUCT_DAMAGED;
    failures += call.output_checkouts != 0;
    failures += output.channel(3, 3, 0) != 0xAB / 255.0;
    host.destroy_instance(fx);
    return failures;
}

TEST(SmartRenderNoGpu, BothCommandsAnswer512) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(no_gpu_failures()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
