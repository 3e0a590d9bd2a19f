/*
 * Tests writing and reading RGBA PNG files and converting a host world into a PNG image. A fixed
 * sample pattern is written and read back at 8 and 16 bits. Inconsistent images, unwritable paths,
 * a device that refuses writes, and truncated or non-PNG input must all fail with an error
 * message. The world conversion is checked channel by channel at all three host depths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "png_file.hpp"
#include "sim_world.hpp"
#include "test_env.hpp"
#include "world_png.hpp"

namespace {

// Builds width × height × 4 samples by multiplying each index by a large constant, letting it wrap
// in 32 bits, and taking it modulo max_sample() + 1. The values scatter across the whole range of
// the depth and never exceed it.
sim::RgbaImage pattern(uint32_t width, uint32_t height, int bit_depth) {
    sim::RgbaImage image;
    image.width = width;
    image.height = height;
    image.bit_depth = bit_depth;
    for (uint32_t i = 0; i < width * height * 4; ++i)
        image.samples.push_back(static_cast<uint16_t>((i * 2654435761u) % (image.max_sample() + 1u)));
    return image;
}

// A 7 × 5 image at each depth must come back with the same size, depth and every sample unchanged.
TEST(PngFile, RoundTripsBothDepthsExactly) {
    // Gives a temporary directory for the written files.
    ScopedTempHome home;
    for (int depth : {8, 16}) {
        const sim::RgbaImage image = pattern(7, 5, depth);
        const std::string path = home.path() + "/round" + std::to_string(depth) + ".png";
        std::string error;
        ASSERT_TRUE(sim::write_png(path, image, error)) << error;
        const auto back = sim::read_png(path, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->width, 7u);
        EXPECT_EQ(back->height, 5u);
        EXPECT_EQ(back->bit_depth, depth);
        EXPECT_EQ(back->samples, image.samples);
    }
}

// Refused in turn: a sample list one short of width × height × 4, a depth of 12, and a path whose
// folder does not exist.
TEST(PngFile, RefusesInconsistentImagesAndUnwritablePaths) {
    ScopedTempHome home;
    std::string error;
    sim::RgbaImage wrong = pattern(3, 3, 8);
    wrong.samples.pop_back();
    EXPECT_FALSE(sim::write_png(home.path() + "/a.png", wrong, error));
    EXPECT_FALSE(error.empty());
    sim::RgbaImage depth12 = pattern(3, 3, 8);
    depth12.bit_depth = 12;
    EXPECT_FALSE(sim::write_png(home.path() + "/b.png", depth12, error));
    // Cleared so that the last check sees only the message from the open failure.
    error.clear();
    EXPECT_FALSE(sim::write_png(home.path() + "/missing/folder/c.png", pattern(2, 2, 8), error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// libpng's own writer says only "Write Error".
TEST(PngFile, AFailedWriteGivesTheSystemsReason) {
    // Opening /dev/full succeeds, but every write to it fails with "No space left on device".
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_TRUE(full);
    const sim::RgbaImage image = pattern(300, 200, 16);
    // The writer asks for one row at a time; row y is the 300 × 4 samples starting at y × 1200 in
    // the image.
    const auto rows = [&](uint32_t y, uint16_t* samples) {
        std::copy_n(image.samples.data() + size_t{y} * 300 * 4, 300 * 4, samples);
    };
    std::string error;
    // This overload writes to an already open stream, taking the width, height and depth plus the
    // row callback in place of an image.
    EXPECT_FALSE(sim::write_png(full, {300, 200, 16}, rows, error));
    EXPECT_EQ(error, "cannot write: No space left on device");
    std::fclose(full);
}

// Three bad inputs: a valid 40 × 30 16-bit file cut to half its size, a text file named .png, and
// a path that does not exist.
TEST(PngFile, ReadingGarbageOrATruncatedFileFailsCleanly) {
    ScopedTempHome home;
    std::string error;
    const std::string good = home.path() + "/good.png";
    ASSERT_TRUE(sim::write_png(good, pattern(40, 30, 16), error)) << error;
    const auto size = std::filesystem::file_size(good);
    const std::string cut = home.path() + "/cut.png";
    std::filesystem::copy_file(good, cut);
    std::filesystem::resize_file(cut, size / 2);
    EXPECT_FALSE(sim::read_png(cut, error));
    EXPECT_FALSE(error.empty());
    const std::string text = home.path() + "/text.png";
    std::ofstream(text) << "not a picture";
    error.clear();
    EXPECT_FALSE(sim::read_png(text, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(sim::read_png(home.path() + "/absent.png", error));
}

// The host's 16-bit white (32768) is PNG's 65535; float channels are clamped; 8-bit
// channels pass unchanged; alpha moves from first to last.
TEST(WorldPng, ConvertsEachDepthToPngOrder) {
    // argb is the host's channel order in the world; rgba is what the PNG image must hold
    // afterwards.
    struct Case {
        int depth;
        double argb[4];
        uint16_t rgba[4];
    };
    // At 16 bits, v × 65535 / 32768 is rounded: 1 becomes 2 and 16384 becomes 32768. For floats,
    // 0.5 becomes 32768, −0.25 clamps to 0 and 2.0 clamps to 65535.
    const Case cases[] = {
        {8, {255, 10, 20, 30}, {10, 20, 30, 255}},
        {16, {32768, 16384, 0, 1}, {32768, 0, 2, 65535}},
        {32, {1.0, 0.5, -0.25, 2.0}, {32768, 0, 65535, 65535}},
    };
    for (const Case& c : cases) {
        // A 1 × 1 world; its bytes are filled channel by channel at a stride of 1, 2 or 4 bytes
        // for depths 8, 16 and 32.
        sim::World world(1, 1, c.depth);
        unsigned char* p = world.row(0);
        for (int k = 0; k < 4; ++k) {
            if (c.depth == 8) p[k] = static_cast<unsigned char>(c.argb[k]);
            if (c.depth == 16) {
                const uint16_t v = static_cast<uint16_t>(c.argb[k]);
                std::memcpy(p + 2 * k, &v, 2);
            }
            if (c.depth == 32) {
                const float v = static_cast<float>(c.argb[k]);
                std::memcpy(p + 4 * k, &v, 4);
            }
        }
        const sim::RgbaImage image = sim::image_of_world(world.def());
        // Only an 8-bit world stays 8-bit; 16-bit and float worlds both become 16-bit images.
        EXPECT_EQ(image.bit_depth, c.depth == 8 ? 8 : 16);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(image.at(0, 0, k), c.rgba[k]) << c.depth << " channel " << k;
    }
}

}  // namespace
