/*
 * Checks that the EXR writer and reader round-trip a simulated layer (sim::World) at 32, 16 and 8
 * bits per channel: float values come back premultiplied by alpha within each format's precision,
 * integer depths are scaled onto the float range, a failed write reports the system's error text,
 * and reading a missing file fails with a message. set_pixel fills one pixel in the world's ARGB
 * order, and write_and_read sends the world through write_frame_file and reads the file back with
 * read_exr. Each file goes into the temporary folder that ScopedTempHome provides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "frame_file.hpp"
#include "sim_world.hpp"
#include "test_env.hpp"
#include "world_exr.hpp"

namespace {

using render_tool::ExrChannels;

// Channels are stored alpha first (ARGB), so argb[0] is alpha. Each value is cast to the world's
// channel type, which truncates, so callers pass whole numbers for 8 and 16 bits; memcpy stores
// the 16- and 32-bit values without assuming the row's alignment.
void set_pixel(sim::World& world, A_long x, A_long y, const float argb[4]) {
    unsigned char* p = world.row(y) + static_cast<size_t>(x) * sim::pixel_bytes(world.bit_depth());
    for (int c = 0; c < 4; ++c) {
        if (world.bit_depth() == 8) p[c] = static_cast<unsigned char>(argb[c]);
        if (world.bit_depth() == 16) {
            const auto v = static_cast<uint16_t>(argb[c]);
            std::memcpy(p + 2 * c, &v, 2);
        }
        if (world.bit_depth() == 32) std::memcpy(p + 4 * c, &argb[c], 4);
    }
}

// Write and read failures are EXPECTs that print the error text, so the optional is returned
// either way and the caller's ASSERT_TRUE(image) stops the test on an empty result.
std::optional<render_tool::ExrImage> write_and_read(const std::string& path, sim::World& world, ExrChannels channels) {
    std::string error;
    EXPECT_TRUE(render_tool::write_frame_file(path, {render_tool::FileType::Exr, channels}, world.def(), {}, error))
        << error;
    auto image = render_tool::read_exr(path, error);
    EXPECT_TRUE(image) << error;
    return image;
}

// What a float render holds and a PNG loses: values above 1, below 0, far below a 16-bit
// step. Stored premultiplied: a float file holds the products exactly, a half file within
// half a half-step (11 significant bits).
TEST(WorldExr, AFloatWorldIsStoredPremultiplied) {
    ScopedTempHome home;
    // Each entry is A, R, G, B; the list includes values above 1, negative values and values far
    // below a 16-bit step.
    const float pixels[][4] = {
        {1.0f, 2.5f, 0.5f, 0.0f},     {0.5f, 3.0f, -0.25f, 1e-3f}, {0.25f, 1e-6f, 100.0f, 0.1f},
        {0.0f, 0.7f, 0.7f, 0.7f},     {0.75f, 1.0f, 1.0f, 1.0f},   {1.0f, 0.333333343f, 40000.0f, 6e-5f},
    };
    constexpr A_long kWidth = 3, kHeight = 2;
    sim::World world(kWidth, kHeight, 32, 8);
    for (A_long i = 0; i < kWidth * kHeight; ++i) set_pixel(world, i % kWidth, i / kWidth, pixels[i]);
    for (const ExrChannels channels : {ExrChannels::Float, ExrChannels::Half}) {
        const bool half = channels == ExrChannels::Half;
        const auto image = write_and_read(home.path() + (half ? "/half.exr" : "/float.exr"), world, channels);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 3u);
        ASSERT_EQ(image->height, 2u);
        EXPECT_EQ(image->channels, channels);
        for (A_long i = 0; i < kWidth * kHeight; ++i) {
            const float* argb = pixels[i];
            // Expected RGBA is the colour times alpha, followed by alpha: pixel 1 (alpha 0.5,
            // colour 3.0, -0.25, 1e-3) gives 1.5, -0.125, 5e-4, 0.5.
            const float expected[4] = {argb[1] * argb[0], argb[2] * argb[0], argb[3] * argb[0], argb[0]};
            for (int c = 0; c < 4; ++c) {
                const float actual = image->rgba[size_t(i) * 4 + c];
                // A half keeps 11 significant bits, so the allowed error is 2^-11 of the value
                // (about 19.5 for 40000). 2^-25 is half the smallest half subnormal and covers
                // results near zero, such as 1e-6 * 0.25.
                const float bound = half ? std::max(std::abs(expected[c]) * std::ldexp(1.0f, -11), std::ldexp(1.0f, -25))
                                         : 0.0f;
                EXPECT_LE(std::abs(actual - expected[c]), bound)
                    << (half ? "half" : "float") << " pixel " << i << " channel " << c << ": " << actual;
            }
        }
    }
}

// 8- and 16-bit worlds on the float scale: 255 and 32768 are 1.
TEST(WorldExr, IntegerWorldsAreWrittenOnTheFloatScale) {
    ScopedTempHome home;
    struct Case {
        int depth;
        float argb[4];
        float rgba[4];
    };
    // Integer results are premultiplied too: in the last case alpha 16384 is 0.5 and red 32768 is
    // 1, so red becomes 0.5. Every expected value is a power-of-two fraction, which makes exact
    // equality possible.
    const Case cases[] = {
        {8, {255, 255, 0, 255}, {1.0f, 0.0f, 1.0f, 1.0f}},
        {16, {32768, 16384, 32768, 8192}, {0.5f, 1.0f, 0.25f, 1.0f}},
        {16, {16384, 32768, 0, 16384}, {0.5f, 0.0f, 0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        sim::World world(1, 1, c.depth);
        set_pixel(world, 0, 0, c.argb);
        const auto image = write_and_read(home.path() + "/d" + std::to_string(c.depth) + ".exr", world, ExrChannels::Float);
        ASSERT_TRUE(image);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(image->rgba[k], c.rgba[k]) << c.depth << " channel " << k;
    }
}

TEST(WorldExr, AFailedWriteGivesTheSystemsReason) {
    // Any write to /dev/full fails with ENOSPC, so the error must be "cannot write: " followed by
    // the system's text for that code.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_TRUE(full);
    sim::World world(300, 200, 32);
    std::string error;
    EXPECT_FALSE(render_tool::write_world_exr(full, world.def(), ExrChannels::Float, {}, error));
    EXPECT_EQ(error, "cannot write: No space left on device");
    std::fclose(full);
}

TEST(WorldExr, ReadingAFileThatIsNoneFailsCleanly) {
    ScopedTempHome home;
    std::string error;
    // A missing file gives an empty optional and a non-empty error, not an exception.
    EXPECT_FALSE(render_tool::read_exr(home.path() + "/absent.exr", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
