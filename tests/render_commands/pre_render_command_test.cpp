// The pre-render command as the host sends it to the loaded module.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "ParamIndex.hpp"
#include "PreRenderHandoff.hpp"
#include "frame_messages.hpp"
#include "host_suites.h"
#include "render.hpp"
#include "sim_comp.hpp"
#include "sim_effect_fixture.hpp"
#include "sim_smart_pre_render.hpp"

namespace {

// While set, every allocation on this thread fails: memory that stays short after a first
// failure, while the failure is handled.
thread_local bool t_memory_short = false;

}  // namespace

// The program's allocations, through malloc as the standard's own, so that a test can make
// them fail on its thread.
void* operator new(std::size_t size) {
    if (t_memory_short) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return t_memory_short ? nullptr : std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// An instance on an AV layer of a comp whose one mask is the square (100, 100) to (300, 300).
class PreRenderOnAComp : public SimEffectTest {
protected:
    void SetUp() override {
        SimEffectTest::SetUp();
        ASSERT_EQ(host().setup(), PF_Err_NONE);
        fx_ = &host().create_instance();
        fx_->set_time(48, 1, 24);
        sim::Layer& layer = comp_.add_layer(AEGP_ObjectType_AV, u"Solid");
        sim::Outline square;
        for (glm::dvec2 p : {glm::dvec2{100, 100}, {300, 100}, {300, 300}, {100, 300}}) {
            square.vertices.push_back(AEGP_MaskVertex{p.x, p.y, 0, 0, 0, 0});
        }
        layer.masks.push_back(sim::Mask{1, square});
        comp_.add_effect(layer, fx_->in_data().effect_ref);
        fx_->value(PARAM_STROKE_WIDTH).u.fs_d.value = 10;
        call_.request.rect = {0, 0, 1920, 1080};
    }
    void TearDown() override {
        // The handoff's delete callback is the module's code: the host frees the data before
        // it unloads the module.
        call_.release();
        EXPECT_EQ(comp_.outstanding().total(), 0);
        EXPECT_TRUE(comp_.faults().empty());
        SimEffectTest::TearDown();
    }

    PF_Err send() {
        const sim::EffectEntry entry = [&](PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef** params,
                                           PF_LayerDef* output, void* extra) {
            return host().send(cmd, fx_, params, output, extra);
        };
        return sim::send_smart_pre_render(entry, &fx_->in_data(), &fx_->out_data(), call_);
    }

    sim::Comp comp_;
    sim::Instance* fx_ = nullptr;
    sim::PreRenderCall call_;
};

TEST_F(PreRenderOnAComp, WithoutMasksTheInputLayerIsCheckedOutAndTheHandoffFreedOnce) {
    comp_.layer(0).masks.clear();
    call_.input_layer.result_rect = {0, 0, 1920, 1080};
    call_.input_layer.max_result_rect = {0, 0, 1920, 1080};
    ASSERT_EQ(send(), PF_Err_NONE);
    ASSERT_EQ(call_.checkouts.size(), 1u);
    EXPECT_EQ(call_.output.max_result_rect.right, 1920);
    ASSERT_NE(call_.output.pre_render_data, nullptr);
    ASSERT_NE(call_.output.delete_pre_render_data_func, nullptr);
    EXPECT_FALSE(static_cast<const PreRenderHandoff*>(call_.output.pre_render_data)->data.has_value());
    EXPECT_EQ(fx_->outstanding_checkouts(), 0);
    call_.release();
    call_.release();
    EXPECT_EQ(call_.deletes(), 1);
    EXPECT_EQ(call_.output.pre_render_data, nullptr);
}

// Memory that cannot be had while a frame is prepared fails that frame in words, not with a
// bare out-of-memory code: nothing is left checked out, acquired or allocated.
TEST_F(PreRenderOnAComp, AnAllocationFailureIsAWordedRefusal) {
    const auto checkout = fx_->in_data().inter.checkout_param;
    fx_->in_data().inter.checkout_param = checkout_without_memory;
    EXPECT_EQ(send(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    fx_->in_data().inter.checkout_param = checkout;
    EXPECT_EQ(std::string(fx_->out_data().return_msg), "Zarnic Pro: " + renderer::out_of_memory_message());
    EXPECT_TRUE(fx_->out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_EQ(fx_->outstanding_checkouts(), 0);
    call_.release();
    // The next frame is prepared as usual.
    fx_->out_data().return_msg[0] = '\0';
    ASSERT_EQ(send(), PF_Err_NONE);
    EXPECT_EQ(fx_->out_data().return_msg[0], '\0');
}

PF_Err checkout_as_memory_runs_out(void*, A_long, A_long, A_long, A_u_long, PF_ParamDef*) {
    t_memory_short = true;
    throw std::bad_alloc();
}

// The host's suites, whose release is the host's bookkeeping, not the effect's: the stand-in
// keeps it in strings, so it is given memory.
SPBasicSuite* s_host_suites = nullptr;
SPErr release_with_memory(const char* name, int32_t version) {
    const bool short_before = t_memory_short;
    t_memory_short = false;
    const SPErr err = s_host_suites->ReleaseSuite(name, version);
    t_memory_short = short_before;
    return err;
}

// The refusal's words were once built in strings while memory was short, and their own
// failure left the command into the host. Now the words are written in place: the frame is
// refused in them all the same, and nothing leaves the command.
TEST_F(PreRenderOnAComp, AnAllocationFailureWhileMemoryStaysShortIsStillAWordedRefusal) {
    const auto checkout = fx_->in_data().inter.checkout_param;
    fx_->in_data().inter.checkout_param = checkout_as_memory_runs_out;
    s_host_suites = fx_->in_data().pica_basicP;
    SPBasicSuite suites = *s_host_suites;
    suites.ReleaseSuite = release_with_memory;
    fx_->in_data().pica_basicP = &suites;
    const sim::EffectEntry entry = [&](PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef** params,
                                       PF_LayerDef* output, void* extra) {
        // Memory comes back as the command answers, before the host goes on.
        struct MemoryBack {
            ~MemoryBack() { t_memory_short = false; }
        } memory_back;
        return host().send(cmd, fx_, params, output, extra);
    };
    PF_Err err = PF_Err_NONE;
    EXPECT_NO_THROW(err = sim::send_smart_pre_render(entry, &fx_->in_data(), &fx_->out_data(), call_));
    fx_->in_data().inter.checkout_param = checkout;
    fx_->in_data().pica_basicP = s_host_suites;
    EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(std::string(fx_->out_data().return_msg), "Zarnic Pro: " + renderer::out_of_memory_message());
    EXPECT_TRUE(fx_->out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_EQ(fx_->outstanding_checkouts(), 0);
}

TEST_F(PreRenderOnAComp, AMaskIsStrokedAndBounded) {
    ASSERT_EQ(send(), PF_Err_NONE);
    // Half-width 5; the default miter join (limit 4) grows the box by 20, plus one pixel.
    const PF_LRect& r = call_.output.max_result_rect;
    EXPECT_EQ(r.left, 79);
    EXPECT_EQ(r.top, 79);
    EXPECT_EQ(r.right, 321);
    EXPECT_EQ(r.bottom, 321);
    const auto* block = static_cast<const PreRenderHandoff*>(call_.output.pre_render_data);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->data.has_value());
    EXPECT_EQ(block->data->trimmed_paths.size(), 1u);
    EXPECT_TRUE(call_.checkouts.empty());
    ASSERT_EQ(call_.mix_ins.size(), 2u);
    EXPECT_EQ(call_.mix_ins[1], std::vector<uint8_t>(128, 0));
}

TEST_F(PreRenderOnAComp, RepeaterCopiesAreAcquiredAndMoved) {
    fx_->value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
    fx_->value(PARAM_TOTAL_COPIES).u.sd.value = 2;
    fx_->value(PARAM_PATH_OFFSET_INTERVAL).u.fs_d.value = 0.5;
    fx_->value(PARAM_POSITION_X).u.fs_d.value = 100;
    fx_->value(PARAM_ENABLE_DASHES).u.bd.value = 1;
    ASSERT_EQ(send(), PF_Err_NONE);
    EXPECT_EQ(call_.output.max_result_rect.left, 79);
    EXPECT_EQ(call_.output.max_result_rect.right, 421);
    // The mask was checked out at the frame's time and at one interval later.
    std::vector<A_long> mask_times;
    for (const sim::Call& c : comp_.calls()) {
        if (c.function == "PF_CheckoutPath" && c.has_time) mask_times.push_back(c.time.value);
    }
    EXPECT_EQ(mask_times, (std::vector<A_long>{48, 60}));
}

TEST_F(PreRenderOnAComp, TheSpherePenMixesInItsScreenMatrix) {
    fx_->value(PARAM_PEN_SHAPE).u.pd.value = 3;
    ASSERT_EQ(send(), PF_Err_NONE);
    ASSERT_EQ(call_.mix_ins.size(), 2u);
    EXPECT_NE(call_.mix_ins[1], std::vector<uint8_t>(128, 0));
    const auto* block = static_cast<const PreRenderHandoff*>(call_.output.pre_render_data);
    ASSERT_TRUE(block && block->data);
    EXPECT_EQ(block->data->trimmed_paths_3d.size(), 1u);
    EXPECT_GT(call_.output.max_result_rect.right, call_.output.max_result_rect.left);
}

TEST_F(PreRenderOnAComp, FramesPreparedOnSeveralThreadsAtOnce) {
    fx_->value(PARAM_ENABLE_REPEATER).u.bd.value = 1;
    fx_->value(PARAM_TOTAL_COPIES).u.sd.value = 3;
    fx_->value(PARAM_ENABLE_DASHES).u.bd.value = 1;
    std::atomic<int> failures{0}, deletes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int f = 0; f < 3; ++f) {
                // The host gives every command its own copy of the in and out data.
                const sim::EffectEntry entry = [&](PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef** params,
                                                   PF_LayerDef* output, void* extra) {
                    return host().send(cmd, fx_, params, output, extra);
                };
                sim::PreRenderCall call;
                call.request.rect = {0, 0, 1920, 1080};
                if (sim::send_smart_pre_render(entry, &fx_->in_data(), &fx_->out_data(), call) != PF_Err_NONE) {
                    ++failures;
                }
                const auto* block = static_cast<const PreRenderHandoff*>(call.output.pre_render_data);
                if (!block || !block->data || block->data->trimmed_paths.empty()) ++failures;
                call.release();
                deletes += call.deletes();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(deletes.load(), 9);
    EXPECT_EQ(fx_->outstanding_checkouts(), 0);
}

}  // namespace
