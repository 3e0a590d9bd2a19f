// Repeater copies' gradients as parts of one tiled list, on the GPU: the shader places a run's
// stops where finishing the copy's list on the CPU placed them, and the frames it draws are the
// frames the copies' own lists draw.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CopyGradients.hpp"
#include "GradientFinish.hpp"
#include "TiledCopyGradients.hpp"
#include "gpu_frame.hpp"
#include "gpu_gradients.hpp"
#include "shader_source.hpp"
#include "stored_gradient.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using gpu_test::RoundMesh;
using renderer::ColorSpace;

// The stroke shader with a gradient lookup that shows, instead of a colour, the bits of the
// position of run stop round(t) of gradient g: exactly (g % 3 == 0), near (1), or as the
// lookup settles it, near where that is sure and else exactly (2). Twelve bits a channel,
// whole numbers that sixteen samples add up and average exactly at 32 bits.
constexpr const char* kPositionProbe = R"wgsl(
// Where stop n of the tiled list lies, to within a float's step of where it lies exactly.
fn near_run_position(r: GradientRecord, n: u32) -> f32 {
    return round_fixed(run_fixed(r, n)).value;
}

fn get_stroke_color(g: u32, t_in: f32) -> vec4f {
    let r = gradients[g];
    let n = r.run.x + u32(round(t_in));
    var position = exact_run_position(r, n);
    if (g % 3u == 1u) {
        position = near_run_position(r, n);
    } else if (g % 3u == 2u) {
        position = stop_position(r, head_count(r) + n - r.run.x);
    }
    let bits = bitcast<u32>(position);
    return vec4f(f32(bits & 0xfffu), f32((bits >> 12u) & 0xfffu), f32(bits >> 24u), 1.0);
}
)wgsl";

std::string probe_shader() {
    std::string source = renderer::STROKE_SHADER_SOURCE;
    const std::string declaration = "fn get_stroke_color(";
    const size_t at = source.find(declaration);
    if (at == std::string::npos) return {};
    source.replace(at, declaration.size(), "fn get_stroke_color_now(");
    return source + kPositionProbe;
}

// One position as finishing a copy's list makes it, and the GPU's record of it.
struct PositionCase {
    double position, shift, repeat;
};

float finished(const PositionCase& c) {
    double p = c.position + c.shift;
    if (c.repeat != 1.0) p *= 1.0 / c.repeat;
    return static_cast<float>(p);
}

float near(const PositionCase& c) {
    const double scale = c.repeat != 1.0 ? 1.0 / c.repeat : 1.0;
    const renderer::FixedPosition a = renderer::fixed_position(c.position, scale);
    const renderer::FixedPosition b = renderer::fixed_position(c.shift, scale);
    const uint64_t sum = ((uint64_t{a.high} << 32) | a.low) + ((uint64_t{b.high} << 32) | b.low);
    return renderer::float_of_fixed({static_cast<uint32_t>(sum), static_cast<uint32_t>(sum >> 32)});
}

// Positions of tiled stops with cycles and repeats a frame has, half of them where rounding
// once (the near positions) and rounding as finishing does (three times) part: the float
// steps the exact arithmetic is there for.
std::vector<PositionCase> position_cases() {
    std::vector<PositionCase> parting, plain;
    const float repeats[] = {1000.0f, 333.3f, 7.0f, 2.5f, 1.0f};
    for (float repeat : repeats) {
        size_t parted = 0, kept = 0;
        for (int j = 0; j < 40 && parted < 12; ++j) {
            const auto cycle = static_cast<double>(static_cast<float>(j * 0.0371 - 0.7));
            for (int k = -1; k <= static_cast<int>(repeat) && parted < 12; ++k) {
                for (int i = 0; i <= 100; ++i) {
                    const PositionCase c{i / 101.0 + k, cycle, static_cast<double>(repeat)};
                    const float f = finished(c);
                    if (!(f > 0.0f && f <= 1.0f)) continue;
                    if (near(c) != f && parted < 12) {
                        parting.push_back(c);
                        ++parted;
                    } else if (kept < 12 && (i * 31 + k * 7 + j) % 97 == 0) {
                        plain.push_back(c);
                        ++kept;
                    }
                }
            }
        }
    }
    parting.insert(parting.end(), plain.begin(), plain.end());
    return parting;
}

class TiledGradientsTest : public ::testing::Test {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }
};

// The cases of one repeat share a frame: the period's stops are the cases' positions in one
// tile at offset 0, and copies 3i to 3i + 2 run over stop i with case i's shift, drawn as
// 3-pixel-wide rectangles read for the exact, the near and the settled position.
TEST_F(TiledGradientsTest, ShaderPlacesRunStopsAsFinishingTheListsDid) {
    const std::string source = probe_shader();
    ASSERT_FALSE(source.empty());
    renderer::WGPUContext probe(source.c_str());
    ASSERT_TRUE(probe.ok) << read_error_log();
    const std::vector<PositionCase> all = position_cases();
    size_t parting = 0;
    for (const PositionCase& c : all) parting += near(c) != finished(c);
    ASSERT_GE(parting, 10u);
    ASSERT_GT(all.size() - parting, 20u);

    std::vector<double> repeats;
    for (const PositionCase& c : all) {
        if (std::find(repeats.begin(), repeats.end(), c.repeat) == repeats.end()) repeats.push_back(c.repeat);
    }
    for (double repeat : repeats) {
        std::vector<PositionCase> cases;
        for (const PositionCase& c : all) {
            if (c.repeat == repeat) cases.push_back(c);
        }
        const int width = static_cast<int>(cases.size()) * 9;
        Frame frame(width, 2, 32);
        renderer::TiledGradients& tiled = frame.input.tiled;
        tiled.scale = repeat != 1.0 ? 1.0 / repeat : 1.0;
        tiled.palettes.emplace_back();
        RoundMesh mesh;
        for (size_t i = 0; i < cases.size(); ++i) {
            tiled.palettes[0].push_back({cases[i].position, 1, 1, 1, 1});
            tiled.positions.push_back(cases[i].position);
            renderer::TiledGradientCopy copy;
            copy.shift = cases[i].shift;
            copy.run_begin = i;
            copy.run_end = i + 1;
            copy.head = {{0.0, 1, 0, 0, 0}};
            copy.tail = {{1.0, 1, 0, 0, 0}};
            for (uint32_t way = 0; way < 3; ++way) {
                tiled.copies.push_back(copy);
                const double x = 9.0 * i + 3.0 * way;
                mesh.add_rect(x, 0, x + 3, 2, 0, 0.0f, 0.0f, static_cast<uint32_t>(3 * i + way));
            }
        }
        ASSERT_EQ(frame.draw(probe, mesh.view()), PF_Err_NONE) << frame.message.value_or("");
        auto position_at = [&](int x) {
            uint32_t bits = 0;
            for (int channel = 0; channel < 3; ++channel) {
                bits |= static_cast<uint32_t>(frame.at(x, 1, channel + 1)) << (12 * channel);
            }
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            const PositionCase& c = cases[i];
            SCOPED_TRACE(testing::Message() << "(" << c.position << " + " << c.shift << ") / " << c.repeat);
            EXPECT_EQ(position_at(9 * static_cast<int>(i) + 1), finished(c));
            EXPECT_EQ(position_at(9 * static_cast<int>(i) + 4), near(c));
            EXPECT_EQ(position_at(9 * static_cast<int>(i) + 7), finished(c));
        }
    }
}

// A frame's gradient settings and its repeater's.
struct PictureCase {
    const char* name;
    std::vector<ArbGradientPt> stops;
    int32_t mode;
    float repeat, blending, cycle;
    ColorSpace space;
    float gamma;
    int copies;
    double copy_cycle, copy_opacity;
    float copy_hue;
    double master;
};

const std::vector<ArbGradientPt> kThree = {
    {0.0, 1, 1, 0.8f, 0.1f}, {0.35, 0.7f, 0.1f, 0.7f, 0.9f}, {1.0, 1, 0.9f, 0.1f, 0.6f}};
const std::vector<ArbGradientPt> kRedBlue = {{0.0, 1, 1, 0, 0}, {1.0, 1, 0, 0, 1}};

// Each copy a band of rows across the frame, its gradient running the width (a little past
// both ends for some, which the shader clamps).
RoundMesh copy_bands(int width, int copies) {
    RoundMesh mesh;
    for (int j = 0; j < copies; ++j) {
        mesh.add_rect(0, 4.0 * j, width, 4.0 * j + 4, static_cast<uint32_t>(j), -0.03f * (j % 2), 1.0f + 0.02f * j,
                      static_cast<uint32_t>(j));
    }
    return mesh;
}

TEST_F(TiledGradientsTest, CopiesDrawAsTheirListsDraw) {
    using M = GradientRepeatMode;
    const PictureCase cases[] = {
        {"none, one repeat", kThree, M::kGradientRepeatNone, 1, 1, 0, ColorSpace::RGB, 1, 1, 0, 1, 0, 100},
        {"wrap, fractional repeat, cycled copies", kThree, M::kGradientRepeatWrapCycles, 2.5f, 1, 0.3f,
         ColorSpace::HSL, 2.2f, 5, 90, 0.8, 30, 70},
        {"mirror, cycled copies", kThree, M::kGradientRepeatMirror, 2.5f, 0.5f, -0.75f, ColorSpace::Oklab, 0.6f, 4,
         45, 1, 0, 100},
        {"wrap, a thousand repeats, hard", kRedBlue, M::kGradientRepeatWrapCycles, 1000, 0, 0.1f, ColorSpace::RGB,
         2.2f, 5, 90, 1, 0, 100},
        {"mirror, a thousand repeats, hue per copy", kThree, M::kGradientRepeatMirror, 1000, 0.5f, 0,
         ColorSpace::HSL, 1, 4, 0, 0.9, -45, 100},
        {"none, hard, cycled copies", kThree, M::kGradientRepeatNone, 3, 0, 0.25f, ColorSpace::Oklab, 2.2f, 4, -37,
         1, 0, 100},
        {"wrap, hard steps on the ends", kRedBlue, M::kGradientRepeatWrapCycles, 1, 0, 0.5f, ColorSpace::RGB, 1, 3,
         180, 1, 0, 100},
        {"one stop", {{0.4, 1, 0.2f, 0.6f, 0.9f}}, M::kGradientRepeatWrapCycles, 7, 1, 0.2f, ColorSpace::HSL, 1, 3,
         20, 0.5, 15, 100},
        {"empty", {}, M::kGradientRepeatWrapCycles, 1000, 0, 0.2f, ColorSpace::RGB, 1, 3, 20, 1, 0, 100},
        {"many stops, large fractional repeat", many_stops(32), M::kGradientRepeatWrapCycles, 333.3f, 0.3f, 0.6f,
         ColorSpace::Oklab, 2.2f, 5, 37, 0.9, 10, 60},
    };
    constexpr int kWidth = 64;
    int runs = 0;
    for (const PictureCase& c : cases) {
        GradientSettings s;
        s.repeat_mode = c.mode;
        s.repeat = c.repeat;
        s.blending = c.blending;
        s.cycle = c.cycle;
        s.color_space = c.space;
        s.gamma = c.gamma;
        CopyGradientSettings copies;
        copies.copies = c.copies;
        copies.cycle = c.copy_cycle;
        copies.opacity_factor = c.copy_opacity;
        copies.hue_shift = c.copy_hue;
        const bool cycle_per_copy = c.copy_cycle != 0.0;
        const GradientPeriod period = prepare_gradient(c.stops, s);
        const TiledCopies tiled =
            tile_copy_gradients(period, c.master, copies, cycle_per_copy, renderer::MAX_GRADIENT_STOPS);
        ASSERT_TRUE(tiled.tileable) << c.name;
        for (const auto& copy : tiled.gradients.copies) runs += copy.run_end > copy.run_begin;
        const auto lists = list_copy_gradients(period, c.master, copies, cycle_per_copy);
        const RoundMesh mesh = copy_bands(kWidth, c.copies);
        for (int depth : {8, 16, 32}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << depth << " bits");
            Frame listed(kWidth, 4 * c.copies, depth), parts(kWidth, 4 * c.copies, depth);
            for (Frame* f : {&listed, &parts}) {
                f->input.gamma_factor = c.gamma;
                f->input.color_space = c.space;
            }
            listed.input.gradients = lists;
            parts.input.tiled = tiled.gradients;
            ASSERT_EQ(listed.draw(context, mesh.view()), PF_Err_NONE) << listed.message.value_or("");
            ASSERT_EQ(parts.draw(context, mesh.view()), PF_Err_NONE) << parts.message.value_or("");
            // One step of the output's quantisation; 32-bit output to 1e-6.
            const double bound = depth == 8 ? 1.0 / 255 : depth == 16 ? 1.0 / 32768 : 1e-6;
            double largest = 0;
            for (int y = 0; y < 4 * c.copies; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    for (int ch = 0; ch < 4; ++ch) {
                        largest = std::max(largest, std::abs(parts.at(x, y, ch) - listed.at(x, y, ch)));
                    }
                }
            }
            EXPECT_LE(largest, bound * (1 + 1e-9));
        }
    }
    EXPECT_GT(runs, 20);
}

}  // namespace
