// The pre-render command on the simulated host's parameters, with paths handed in by the
// test in place of the composition.
#include "PreRenderDriver.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

#include "ArbGraph.hpp"
#include "ParamIndex.hpp"
#include "PreRenderHandoff.hpp"
#include "host_param_suites.h"
#include "platform.hpp"
#include "sim_param_suites.hpp"
#include "sim_suites.hpp"
#include "sim_effect_fixture.hpp"
#include "sim_smart_pre_render.hpp"

namespace {

using renderer::Path2;

Path2 straight(glm::dvec2 a, glm::dvec2 b) {
    Path2 p;
    p.vertices = {{a, a, a}, {b, b, b}};
    return p;
}

std::string read_log() {
    std::ifstream in(get_log_path(true));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Paths the test hands out for every acquisition, and what the command asked for.
struct Paths {
    std::vector<Path2> per_acquisition;
    bool parametric = false;
    std::mutex mutex;
    std::vector<A_long> times;
    std::vector<PathRequest> requests;

    PathSourceFactory factory() {
        return [this](const PathRequest& a) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                requests.push_back(a);
            }
            PathSource s;
            s.acquire = [this, warnings = a.warnings](A_long time, std::vector<Path2>& paths,
                                                      std::vector<renderer::Path3>&) {
                std::lock_guard<std::mutex> lock(mutex);
                times.push_back(time);
                paths = per_acquisition;
                if (parametric && warnings) warnings->parametric_shape = true;
                return PF_Err_NONE;
            };
            return s;
        };
    }
};

class PreRenderDriver : public SimEffectTest {
protected:
    void SetUp() override {
        SimEffectTest::SetUp();
        ASSERT_EQ(host().setup(), PF_Err_NONE);
        // The log stream of this process may still be open on an earlier test's file; with
        // this test's file gone the next line reopens it here.
        std::remove(get_log_path(true).c_str());
        fx_ = &host().create_instance();
        fx().set_time(240, 1, 24);
        call_.request.rect = {0, 0, 100, 100};
        call_.input_layer.result_rect = {0, 0, 640, 360};
        call_.input_layer.max_result_rect = {-5, -5, 645, 365};
        // A round pen with round joins and a constant width of 20.
        fx().value(PARAM_LINE_JOIN).u.pd.value = 2;
        fx().value(PARAM_STROKE_WIDTH).u.fs_d.value = 20;
    }

    sim::Instance& fx() { return *fx_; }

    // A usable device whose textures take 16384 pixels a side.
    static constexpr uint32_t kTextureSide = 16384;

    PF_Err send(sim::PreRenderCall& call, const FrameGpu& gpu = {true, kTextureSide}) {
        const sim::EffectEntry entry = [&](PF_Cmd, PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*,
                                           void* extra) {
            return pre_render_frame(in, out, static_cast<PF_PreRenderExtra*>(extra), gpu, paths_.factory(),
                                    [&](const renderer::PreRenderInput& input) { seen_ = input; });
        };
        return sim::send_smart_pre_render(entry, &fx().in_data(), &fx().out_data(), call);
    }
    PF_Err send(const FrameGpu& gpu = {true, kTextureSide}) { return send(call_, gpu); }

    const PreRenderHandoff* handoff() const { return static_cast<const PreRenderHandoff*>(call_.output.pre_render_data); }

    // The times "Trim Start" was checked out at, in order.
    std::vector<A_long> trim_start_times() const {
        std::vector<A_long> times;
        for (const sim::CheckoutRecord& c : fx_->checkouts()) {
            if (c.index == PARAM_TRIM_START) times.push_back(c.time);
        }
        return times;
    }

    sim::Instance* fx_ = nullptr;
    sim::PreRenderCall call_;
    Paths paths_;
    renderer::PreRenderInput seen_;
};

TEST_F(PreRenderDriver, WithoutPathsTheInputLayerIsCheckedOut) {
    EXPECT_EQ(send(), PF_Err_NONE);
    ASSERT_EQ(call_.checkouts.size(), 1u);
    const sim::LayerCheckout& c = call_.checkouts[0];
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.checkout_id, 0);
    EXPECT_EQ(c.request_rect.right, 100);
    EXPECT_EQ(c.time, 240);
    EXPECT_EQ(c.time_scale, 24u);
    EXPECT_EQ(call_.output.result_rect.right, 640);
    EXPECT_EQ(call_.output.max_result_rect.left, -5);
    ASSERT_NE(handoff(), nullptr);
    EXPECT_FALSE(handoff()->data.has_value());
    // The empty mix-in first, then the path-to-screen matrix (zero for the 2D pens).
    ASSERT_EQ(call_.mix_ins.size(), 2u);
    EXPECT_TRUE(call_.mix_ins[0].empty());
    EXPECT_EQ(call_.mix_ins[1], std::vector<uint8_t>(128, 0));
    EXPECT_EQ(fx().outstanding_checkouts(), 0);
    call_.release();
    call_.release();
    EXPECT_EQ(call_.deletes(), 1);
    EXPECT_EQ(call_.leaks(), 0);
}

TEST_F(PreRenderDriver, WithoutAUsableGpuNothingIsAsked) {
    EXPECT_EQ(send(FrameGpu{}), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(call_.output.pre_render_data, nullptr);
    EXPECT_EQ(call_.mix_ins.size(), 1u);
    EXPECT_TRUE(fx().checkouts().empty());
    EXPECT_TRUE(read_log().empty());
}

TEST_F(PreRenderDriver, StrokesAreBoundedAndHandedOver) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    EXPECT_EQ(send(), PF_Err_NONE);
    // Width 20 on a constant profile: one pixel and a half-width around the line.
    EXPECT_EQ(call_.output.max_result_rect.left, -1);
    EXPECT_EQ(call_.output.max_result_rect.top, -1);
    EXPECT_EQ(call_.output.max_result_rect.right, 121);
    EXPECT_EQ(call_.output.max_result_rect.bottom, 21);
    // Clipped to the request, without an emptiness test.
    EXPECT_EQ(call_.output.result_rect.left, 0);
    EXPECT_EQ(call_.output.result_rect.right, 100);
    EXPECT_EQ(call_.output.result_rect.bottom, 21);
    EXPECT_TRUE(call_.checkouts.empty());
    ASSERT_NE(handoff(), nullptr);
    ASSERT_TRUE(handoff()->data.has_value());
    EXPECT_EQ(handoff()->data->pen_shape, PenShape::Round);
    EXPECT_EQ(handoff()->data->trimmed_paths.size(), 1u);
    EXPECT_EQ(fx().outstanding_checkouts(), 0);
}

// The host sizes the output by the result rectangle, and the frame's textures have the
// output's size: an output the device cannot hold is refused before anything is allocated.
TEST_F(PreRenderDriver, AnOutputTheDeviceCannotHoldIsRefusedBeforeTheHostAllocatesIt) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    // The result rectangle is (0, 0, 100, 21): the request's part of the strokes' bounds.
    EXPECT_EQ(send(FrameGpu{true, 50}), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_STREQ(fx().out_data().return_msg,
                 "Zarnic Pro: the strokes reach across 100 x 21 pixels of this 100 x 100 frame, more than the 50 "
                 "pixels a side the GPU draws; render a smaller frame or at a lower resolution");
    EXPECT_NE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_NE(read_log().find("PreRender: the strokes reach across 100 x 21 pixels of this 100 x 100 frame"),
              std::string::npos);
    // Nothing for the host to allocate or the render command to draw.
    EXPECT_EQ(call_.output.result_rect.right, 0);
    EXPECT_EQ(call_.output.max_result_rect.right, 0);
    ASSERT_NE(handoff(), nullptr);
    EXPECT_FALSE(handoff()->data.has_value());

    struct Case {
        std::string name;
        FrameGpu gpu;
    };
    const Case fitting[] = {
        {"at the limit", {true, 100}},
        {"no limit known", {true, std::nullopt}},
    };
    for (const Case& c : fitting) {
        fx().out_data().return_msg[0] = '\0';
        sim::PreRenderCall call;
        call.request.rect = {0, 0, 100, 100};
        EXPECT_EQ(send(call, c.gpu), PF_Err_NONE) << c.name;
        EXPECT_EQ(call.output.result_rect.right, 100) << c.name;
        EXPECT_STREQ(fx().out_data().return_msg, "") << c.name;
    }
}

// Without paths the host copies the input layer: no texture is asked for, whatever its size.
TEST_F(PreRenderDriver, TheInputLayerIsNotRefusedForTheTextureLimit) {
    EXPECT_EQ(send(FrameGpu{true, 50}), PF_Err_NONE);
    EXPECT_EQ(call_.output.result_rect.right, 640);
}

TEST_F(PreRenderDriver, ARequestThatMissesTheStrokesComesBackInverted) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    call_.request.rect = {500, 500, 600, 600};
    EXPECT_EQ(send(), PF_Err_NONE);
    EXPECT_LT(call_.output.result_rect.right, call_.output.result_rect.left);
    EXPECT_EQ(call_.output.max_result_rect.right, 121);
}

TEST_F(PreRenderDriver, SimultaneousTrimsAreReadAtEachPathsTime) {
    paths_.per_acquisition.assign(5, straight({10, 10}, {110, 10}));
    EXPECT_EQ(send(), PF_Err_NONE);
    // "Trim Time Offset (sec)" -0.04 at 24 per second: i × -0.96 truncated.
    EXPECT_EQ(trim_start_times(), (std::vector<A_long>{240, 240, 240, 239, 238, 237}));
    EXPECT_EQ(seen_.trims.size(), 5u);
    EXPECT_TRUE(seen_.trim_order.empty());

    fx().value(PARAM_TRIM_ORDER_INCREMENT).u.bd.value = 1;
    sim::PreRenderCall again;
    EXPECT_EQ(send(again), PF_Err_NONE);
    const std::vector<A_long> all = trim_start_times();
    // Positions 0 to 4 get the offsets of positions 0, 3, 1, 4, 2.
    EXPECT_EQ(std::vector<A_long>(all.end() - 5, all.end()), (std::vector<A_long>{240, 238, 240, 237, 239}));
}

TEST_F(PreRenderDriver, IndividualTrimsJoinInTheModifiedOrder) {
    paths_.per_acquisition.assign(5, straight({10, 10}, {110, 10}));
    fx().value(PARAM_TRIM_MULTIPLE_PATHS).u.pd.value = 2;
    fx().value(PARAM_TRIM_ORDER_INCREMENT).u.bd.value = 1;
    fx().value(PARAM_TRIM_START).u.fs_d.value = 25;
    EXPECT_EQ(send(), PF_Err_NONE);
    EXPECT_EQ(seen_.trim_order, (std::vector<uint64_t>{0, 2, 4, 1, 3}));
    ASSERT_EQ(seen_.trims.size(), 1u);
    EXPECT_EQ(seen_.trims[0].start, 0.25);
    EXPECT_EQ(seen_.trims[0].end, 1.0);
}

TEST_F(PreRenderDriver, DashesScaleWithTheMultiplierAndUseTheFiveChoiceScopes) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    fx().value(PARAM_ENABLE_DASHES).u.bd.value = 1;
    fx().value(PARAM_DASH_MULTIPLIER).u.fs_d.value = 50;
    fx().value(PARAM_DASH_OFFSET).u.fs_d.value = 8;
    fx().value(PARAM_SCENE_SCALE).u.fs_d.value = 50;
    fx().value(PARAM_WIDTH_SCOPE_DASHES).u.pd.value = 5;
    fx().value(PARAM_GRADIENT_SCOPE_DASHES).u.pd.value = 4;
    EXPECT_EQ(send(), PF_Err_NONE);
    ASSERT_TRUE(seen_.dash.has_value());
    // Half the sliders (50, 200, 8) times the width scale (scene scale 0.5 × ds 1).
    EXPECT_EQ(seen_.dash->dash, 12.5);
    EXPECT_EQ(seen_.dash->gap, 50);
    EXPECT_EQ(seen_.dash->offset, 2);
    EXPECT_EQ(seen_.width_scope, renderer::Scope::IndividualDashes);
    EXPECT_EQ(seen_.gradient_scope, renderer::Scope::IndividualTrims);
    EXPECT_EQ(seen_.path_configs.at(0).width, 10);
    EXPECT_EQ(seen_.path_tolerance, fx().value(PARAM_PATH_FLATTENING_TOLERANCE).u.fs_d.value);
}

// Dashed 1 on, 1 off: a line 2e8 long seen through a small request fits the frame's budget;
// a path that runs to and fro across the request a million pixels long does not, and the
// user is told.
TEST_F(PreRenderDriver, AFrameThinnedForItsBudgetSaysSo) {
    paths_.per_acquisition = {straight({-1e8, 50}, {1e8, 50})};
    fx().value(PARAM_ENABLE_DASHES).u.bd.value = 1;
    fx().value(PARAM_DASH).u.fs_d.value = 1;
    fx().value(PARAM_GAP).u.fs_d.value = 1;
    EXPECT_EQ(send(), PF_Err_NONE);
    ASSERT_TRUE(seen_.output_request.has_value());
    EXPECT_EQ(seen_.output_request->right, 100);
    EXPECT_STREQ(fx().out_data().return_msg, "");
    ASSERT_NE(handoff(), nullptr);
    ASSERT_TRUE(handoff()->data.has_value());
    EXPECT_FALSE(handoff()->data->trimmed_paths.empty());

    Path2 to_and_fro;
    for (int i = 0; i <= 12000; ++i) {
        const glm::dvec2 p(i % 2 ? 95.0 : 5.0, 50.0);
        to_and_fro.vertices.push_back({p, p, p});
    }
    paths_.per_acquisition = {to_and_fro};
    sim::PreRenderCall dense;
    dense.request.rect = {0, 0, 100, 100};
    EXPECT_EQ(send(dense), PF_Err_NONE);
    const std::string message = fx().out_data().return_msg;
    EXPECT_EQ(message.rfind("Zarnic Pro: the frame's dashes were thinned", 0), 0u) << message;
    EXPECT_NE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
}

TEST_F(PreRenderDriver, RepeaterCopiesGetTheirTimesWidthsAndGradients) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    fx().value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
    fx().value(PARAM_TOTAL_COPIES).u.sd.value = 3;
    fx().value(PARAM_PATH_OFFSET_INTERVAL).u.fs_d.value = 0.5;
    fx().value(PARAM_REPEATER_WIDTH_PERCENT).u.fs_d.value = 50;
    fx().value(PARAM_REPEATER_WIDTH_OFFSET).u.fs_d.value = 2;
    EXPECT_EQ(send(), PF_Err_NONE);
    EXPECT_EQ(paths_.times, (std::vector<A_long>{240, 252, 264}));
    ASSERT_EQ(seen_.path_configs.size(), 3u);
    EXPECT_EQ(seen_.path_configs[0].width, 0.25 * 20 + 4);
    EXPECT_EQ(seen_.path_configs[0].gradient_index, 2u);
    EXPECT_EQ(seen_.path_configs[1].width, 0.5 * 20 + 2);
    EXPECT_EQ(seen_.path_configs[2].width, 20);
    EXPECT_EQ(seen_.path_progression_order, (std::vector<uint64_t>{2, 1, 0}));
}

// 200 two-point paths in 600 copies ask for 120,000 pieces, past the frame's 100,000: the cap
// left out the original and the first 100 copies (the list runs from the last copy down to
// copy 0) under a message about dashes. The earliest copies are drawn, the later left out,
// and the user is told how many.
TEST_F(PreRenderDriver, TheOriginalIsDrawnWhenTheCopiesPassThePiecesCap) {
    for (int i = 0; i < 200; ++i) paths_.per_acquisition.push_back(straight({20.0 + 2 * i, 20.0 + i}, {40.0 + 2 * i, 40.0 + i}));
    fx().value(PARAM_STROKE_WIDTH).u.fs_d.value = 2;
    fx().value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
    fx().value(PARAM_TOTAL_COPIES).u.sd.value = 600;
    fx().value(PARAM_POSITION_X).u.fs_d.value = 0.766;
    EXPECT_EQ(send(), PF_Err_NONE);
    const std::string message = fx().out_data().return_msg;
    EXPECT_EQ(message, "Zarnic Pro: a frame draws at most 100000 pieces, so only the first 500 of its 600 copies were "
                       "drawn; set \"Total Copies\" to 500 or fewer");
    EXPECT_NE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    ASSERT_NE(handoff(), nullptr);
    ASSERT_TRUE(handoff()->data.has_value());
    const auto& pieces = handoff()->data->trimmed_paths;
    ASSERT_EQ(pieces.size(), renderer::kMaxPiecesPerFrame);
    // Copies 0 to 499, each path once: the last 100,000 of the list, copy 0's 200 among them.
    for (size_t k = 0; k < pieces.size(); ++k) ASSERT_EQ(pieces[k].path_index, 20000 + k);
    EXPECT_EQ(handoff()->data->path_configs[119999].gradient_index, 0u);
    EXPECT_EQ(handoff()->data->path_configs[20000].gradient_index, 499u);
}

// A frame whose copies hold more vertices than a frame may take was acquired whole, copy by
// copy, and measured, gigabytes later, before its refusal. The copies are foreseen from the
// first: the frame is refused before any later copy is read, in words that name what to change.
TEST_F(PreRenderDriver, CopiesForeseenPastTheBudgetAreRefusedBeforeTheyAreAcquired) {
    Path2 long_line;
    for (int i = 0; i < 5000; ++i) {
        const glm::dvec2 p(0.1 * i, 50.0);
        long_line.vertices.push_back({p, p, p});
    }
    paths_.per_acquisition = {long_line};
    fx().value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
    fx().value(PARAM_TOTAL_COPIES).u.sd.value = 1000;
    EXPECT_EQ(send(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(paths_.times.size(), 1u);
    // Nor are the paths' trims read, nor the input layer checked out.
    EXPECT_EQ(trim_start_times().size(), 1u);
    EXPECT_TRUE(call_.checkouts.empty());
    EXPECT_STREQ(fx().out_data().return_msg,
                 "Zarnic Pro: the 1000 copies of this frame's paths would hold 5000000 vertices, more than the 4194304 "
                 "one frame may take; set \"Total Copies\" to at most 838, or use simpler paths");
    EXPECT_NE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    ASSERT_NE(handoff(), nullptr);
    EXPECT_FALSE(handoff()->data.has_value());
    EXPECT_EQ(call_.output.max_result_rect.right, 0);
    EXPECT_EQ(fx().outstanding_checkouts(), 0);
    const std::string log = read_log();
    EXPECT_NE(log.find("PreRender: the 1000 copies of this frame's paths would hold 5000000 vertices"), std::string::npos)
        << log;
    EXPECT_NE(log.find("PreRender PF_Err_INTERNAL_STRUCT_DAMAGED"), std::string::npos) << log;
}

// The repeater parameters that make each copy larger reach the renderer, which names them when
// it refuses the frame for its geometry; copies that compound past what a frame holds are left
// out, said to the user and logged.
TEST_F(PreRenderDriver, CompoundingCopiesAreNamedAndThosePastWhatAFrameHoldsAreSaid) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    fx().value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
    fx().value(PARAM_TOTAL_COPIES).u.sd.value = 30;
    fx().value(PARAM_REPEATER_WIDTH_PERCENT).u.fs_d.value = 500;
    fx().value(PARAM_SCALE_Y).u.fs_d.value = 150;
    EXPECT_EQ(send(), PF_Err_NONE);
    EXPECT_EQ(seen_.compounding, "\"Width %\" and \"Scale Y\"");
    // 20 · 5^j passes 2^24 from copy 9 on: copies 0 to 8 are drawn.
    EXPECT_EQ(seen_.paths.size(), 9u);
    const std::string said = fx().out_data().return_msg;
    EXPECT_EQ(said.rfind("Zarnic Pro: copies 9 to 29 of 30 were left out: compounding \"Width %\"", 0), 0u) << said;
    EXPECT_NE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_NE(read_log().find("PreRender: copies 9 to 29 of 30 were left out"), std::string::npos);

    // Without the repeater nothing compounds.
    fx().value(PARAM_ENABLE_REPEATER).u.bd.value = 0;
    fx().out_data().return_msg[0] = '\0';
    EXPECT_EQ(send(), PF_Err_NONE);
    EXPECT_EQ(seen_.compounding, "");
    EXPECT_STREQ(fx().out_data().return_msg, "");
}

TEST_F(PreRenderDriver, AnImpossibleCopyCountIsRefused) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    fx().value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
    fx().value(PARAM_TOTAL_COPIES).u.sd.value = 2000000000;
    EXPECT_EQ(send(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(paths_.times.empty());
    ASSERT_NE(handoff(), nullptr);
    EXPECT_FALSE(handoff()->data.has_value());
    const std::string log = read_log();
    EXPECT_NE(log.find("\"Total Copies\" 2000000000 is outside 1 to 1000"), std::string::npos) << log;
    EXPECT_NE(log.find("PreRender PF_Err_INTERNAL_STRUCT_DAMAGED"), std::string::npos) << log;
}

TEST_F(PreRenderDriver, WidthModesTheRendererCannotDrawAreRefusedAndLogged) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    for (A_long mode : {2, 5, 9}) {
        fx().value(PARAM_WIDTH_CONTROL_MODE).u.pd.value = mode;
        sim::PreRenderCall call;
        call.request.rect = {0, 0, 100, 100};
        EXPECT_EQ(send(call), PF_Err_BAD_CALLBACK_PARAM) << mode;
        ASSERT_NE(call.output.pre_render_data, nullptr);
        EXPECT_FALSE(static_cast<const PreRenderHandoff*>(call.output.pre_render_data)->data.has_value());
        EXPECT_EQ(call.output.max_result_rect.right, 0);
    }
    const std::string log = read_log();
    EXPECT_NE(log.find("Width profile: \"Width Control Mode\" 9 is not a mode"), std::string::npos) << log;
    EXPECT_NE(log.find("PreRender PF_Err_BAD_CALLBACK_PARAM"), std::string::npos) << log;
}

TEST_F(PreRenderDriver, TheDefaultWidthGraphIsDrawn) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    fx().value(PARAM_WIDTH_CONTROL_MODE).u.pd.value = 6;
    EXPECT_EQ(send(), PF_Err_NONE);
    ASSERT_EQ(seen_.thickness_graph.size(), 5u);
    EXPECT_EQ(seen_.thickness_graph[2].point.x, 0.5);
    EXPECT_EQ(fx().outstanding_checkouts(), 0);
}

// The stored form of a width graph holding these points, as a project file keeps it.
std::vector<uint8_t> graph_value(const std::vector<ArbGraphPt>& points) {
    const GraphStoredHeader header{kGraphFormatVersion, static_cast<uint32_t>(points.size() * sizeof(ArbGraphPt))};
    std::vector<uint8_t> bytes(sizeof header + points.size() * sizeof(ArbGraphPt) + 1, 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    if (!points.empty()) std::memcpy(bytes.data() + sizeof header, points.data(), points.size() * sizeof(ArbGraphPt));
    return bytes;
}

// A damaged width graph from a project file stops the frame; the user is told which
// parameter is damaged, not only the error log.
TEST_F(PreRenderDriver, ADamagedWidthGraphIsNamedInTheReturnMessage) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    fx().value(PARAM_WIDTH_CONTROL_MODE).u.pd.value = 6;
    const std::vector<ArbGraphPt> five(defaultGraph5.begin(), defaultGraph5.end());
    std::vector<ArbGraphPt> nan_y = five, infinite_handle = five, out_of_order = five;
    nan_y[2].vertex.y = std::numeric_limits<double>::quiet_NaN();
    infinite_handle[3].vertex.tan_out_x = std::numeric_limits<double>::infinity();
    std::swap(out_of_order[1].vertex.x, out_of_order[3].vertex.x);
    struct Case {
        const char* name;
        std::vector<ArbGraphPt> points;
    };
    const Case cases[] = {
        {"no points", {}},
        {"one point", {five[0]}},
        {"a value that is not a number", nan_y},
        {"an infinite handle", infinite_handle},
        {"x out of order", out_of_order},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(fx().set_arb_bytes(PARAM_ZARNICNESS_GRAPH, graph_value(c.points)), PF_Err_NONE);
        fx().out_data().return_msg[0] = '\0';
        fx().out_data().out_flags = 0;
        sim::PreRenderCall call;
        call.request.rect = {0, 0, 100, 100};
        EXPECT_EQ(send(call), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_FALSE(static_cast<const PreRenderHandoff*>(call.output.pre_render_data)->data.has_value());
        const std::string message = fx().out_data().return_msg;
        EXPECT_NE(message.find("\"Zarnicness Graph\""), std::string::npos) << message;
        EXPECT_NE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0) << message;
    }
    EXPECT_EQ(fx().outstanding_checkouts(), 0);
}

PF_Err failing_angle(void*, const PF_ParamDef*, PF_FpLong*) { return PF_Err_OUT_OF_MEMORY; }

TEST_F(PreRenderDriver, AFailedAngleReadIsReturnedAndLogged) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10})};
    static const PF_AngleParamSuite1 failing{failing_angle};
    sim::Suites::instance().add(kPFAngleParamSuite, kPFAngleParamSuiteVersion1, &failing);
    const PF_Err err = send();
    sim::register_param_suites();
    EXPECT_EQ(err, PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(paths_.times.empty());  // nothing is acquired after the failure
    EXPECT_NE(read_log().find("PreRender PF_Err_OUT_OF_MEMORY"), std::string::npos);
}

TEST_F(PreRenderDriver, AMissingAngleSuiteIsTheScopersError) {
    withhold(kPFAngleParamSuite);
    EXPECT_THROW(send(), int);
    EXPECT_STREQ(fx().out_data().return_msg, "Not able to acquire AEFX Suite.");
    EXPECT_EQ(call_.output.pre_render_data, nullptr);
}

TEST_F(PreRenderDriver, ParametricShapesWarnTheUser) {
    paths_.parametric = true;
    EXPECT_EQ(send(), PF_Err_NONE);
    ASSERT_NE(handoff(), nullptr);
    EXPECT_TRUE(handoff()->warnings.parametric_shape);
    EXPECT_NE(fx().out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_STREQ(fx().out_data().return_msg, kParametricShapeMessage);
}

TEST_F(PreRenderDriver, LightPrefixIsReadUpToItsFirstZero) {
    fx().value(PARAM_PEN_SHAPE).u.pd.value = 3;
    fx().value(PARAM_USE_LIGHT_MOTION_PATHS).u.bd.value = 1;
    fx().value(PARAM_FILTER_LIGHTS_BY_NAME).u.bd.value = 1;
    std::vector<uint8_t> text(64, 0);
    text[0] = 'K';
    text[1] = 'e';
    text[2] = 'y';
    ASSERT_EQ(fx().set_arb_bytes(PARAM_LIGHT_NAME_PREFIX, text), PF_Err_NONE);
    EXPECT_EQ(send(), PF_Err_NONE);
    ASSERT_EQ(paths_.requests.size(), 1u);
    EXPECT_EQ(paths_.requests[0].light_prefix, "Key");
    EXPECT_TRUE(paths_.requests[0].sphere);
    EXPECT_TRUE(paths_.requests[0].light_paths);
    EXPECT_FALSE(paths_.requests[0].mask.has_value());  // "Use All Masks" is on by default

    // 64 bytes without a zero give their first 63.
    std::vector<uint8_t> full(64, 'L');
    ASSERT_EQ(fx().set_arb_bytes(PARAM_LIGHT_NAME_PREFIX, full), PF_Err_NONE);
    sim::PreRenderCall again;
    EXPECT_EQ(send(again), PF_Err_NONE);
    EXPECT_EQ(paths_.requests.back().light_prefix, std::string(63, 'L'));
    EXPECT_EQ(fx().outstanding_checkouts(), 0);
}

TEST_F(PreRenderDriver, SeveralFramesAtOnceOnSeveralThreads) {
    paths_.per_acquisition = {straight({10, 10}, {110, 10}), straight({0, 50}, {80, 90})};
    fx().value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
    fx().value(PARAM_TOTAL_COPIES).u.sd.value = 4;
    fx().value(PARAM_ENABLE_DASHES).u.bd.value = 1;
    fx().value(PARAM_WIDTH_CONTROL_MODE).u.pd.value = 6;
    constexpr int kThreads = 4, kFrames = 6;
    std::atomic<int> failures{0}, deletes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int f = 0; f < kFrames; ++f) {
                sim::PreRenderCall call;
                call.request.rect = {0, 0, 200, 200};
                const sim::EffectEntry entry = [&](PF_Cmd, PF_InData* in, PF_OutData* out, PF_ParamDef**,
                                                   PF_LayerDef*, void* extra) {
                    // Each frame has its own in data, as each render thread's command does.
                    PF_InData frame_in = *in;
                    return pre_render_frame(&frame_in, out, static_cast<PF_PreRenderExtra*>(extra),
                                            {true, kTextureSide}, paths_.factory());
                };
                PF_OutData out{};
                if (sim::send_smart_pre_render(entry, &fx().in_data(), &out, call) != PF_Err_NONE) ++failures;
                const auto* block = static_cast<const PreRenderHandoff*>(call.output.pre_render_data);
                if (!block || !block->data || block->data->trimmed_paths.empty()) ++failures;
                call.release();
                deletes += call.deletes();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(deletes.load(), kThreads * kFrames);
    EXPECT_EQ(fx().outstanding_checkouts(), 0);
}

TEST(PreRenderHandoffBlock, DeleteIgnoresNull) {
    delete_pre_render_data(nullptr);
    delete_pre_render_data(new PreRenderHandoff{});
    auto* full = new PreRenderHandoff{};
    full->data.emplace();
    full->data->trimmed_paths.resize(3);
    delete_pre_render_data(full);
}

TEST(PreRenderTimes, SimultaneousTimesFollowTheProgressionOrder) {
    // Three copies of one path: the list runs copy 2, 1, 0, so copy 0 (last) gets the first offset.
    const std::vector<A_long> times = simultaneous_trim_path_times(
        240, 24, -0.5, {2, 1, 0}, renderer::TrimMultiplePaths::Simultaneously, false, false, false, 0);
    EXPECT_EQ(times, (std::vector<A_long>{216, 228, 240}));
}

}  // namespace
