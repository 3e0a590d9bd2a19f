/*
 * Checks that the simulated host's world helpers refuse worlds whose rows cannot fit their stride.
 * fill_world and copy_world are given a header whose width times pixel size would wrap a 32-bit
 * product to 0, and must return PF_Err_BAD_CALLBACK_PARAM without touching the buffer.
 * Constructing sim::World with such a width, or with padding that overflows A_long, must throw
 * std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "sim_world.hpp"

namespace {

// A world header claiming rows far wider than its rowbytes: width × pixel size is 2^32,
// which a 32-bit product wraps to 0.
struct WideWorld {
    A_long width;
    int bit_depth;
};
// Each case is 2^32 bytes per row: 2^28 pixels of 16 bytes at 32 bits, 2^29 pixels of 8 bytes at
// 16 bits, and 2^30 pixels of 4 bytes at 8 bits.
constexpr WideWorld kWideWorlds[] = {{A_long{1} << 28, 32}, {A_long{1} << 29, 16}, {A_long{1} << 30, 8}};

PF_LayerDef wide_def(const WideWorld& w, std::vector<unsigned char>& bytes) {
    PF_LayerDef def{};
    def.width = w.width;
    def.height = 1;
    def.bit_depth = static_cast<short>(w.bit_depth);
    // A rowbytes of 16 is far below the claimed width, and the 256 bytes of 0xAB must all survive
    // to show that nothing was written.
    def.rowbytes = 16;
    def.data = bytes.data();
    return def;
}

TEST(SimWorld, FillRefusesRowsLongerThanTheirStride) {
    for (const WideWorld& w : kWideWorlds) {
        std::vector<unsigned char> bytes(256, 0xAB);
        PF_LayerDef def = wide_def(w, bytes);
        const PF_Pixel8 white{255, 255, 255, 255};
        EXPECT_EQ(sim::fill_world(nullptr, &white, nullptr, &def), PF_Err_BAD_CALLBACK_PARAM) << w.bit_depth;
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xAB), 256) << w.bit_depth;
    }
}

TEST(SimWorld, CopyRefusesRowsLongerThanTheirStride) {
    for (const WideWorld& w : kWideWorlds) {
        sim::World source(4, 1, w.bit_depth);
        source.fill_bytes(0x11);
        std::vector<unsigned char> bytes(256, 0xAB);
        PF_LayerDef def = wide_def(w, bytes);
        EXPECT_EQ(sim::copy_world(nullptr, &source.def(), &def, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM)
            << w.bit_depth;
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xAB), 256) << w.bit_depth;
    }
}

TEST(SimWorld, RowsThatDoNotFitTheStrideTypeAreRefused) {
    for (const WideWorld& w : kWideWorlds) {
        EXPECT_THROW(sim::World(w.width, 1, w.bit_depth), std::invalid_argument) << w.bit_depth;
    }
    // Padding of A_long max minus 3 added to even one pixel's bytes overflows the stride type.
    EXPECT_THROW(sim::World(1, 1, 8, std::numeric_limits<A_long>::max() - 3), std::invalid_argument);
    // The fourth argument adds padding to the row: 3 pixels × 8 bytes at 16 bits = 24, plus 5,
    // gives 29.
    EXPECT_EQ(sim::World(3, 2, 16, 5).def().rowbytes, 3 * 8 + 5);
}

}  // namespace
