/*
 * Checks every field of each of the five default graph points: x spread evenly over 0 to 1 at y 0,
 * handles of 0.1 held at single precision, user and copy fields equal to the vertex, fixed flags,
 * and zeroed padding.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ArbGraph.hpp"

namespace {

TEST(ArbGraphDefault, FivePointsAtFullWidthWithSinglePrecisionHandles) {
    const double xs[] = {0.0, 0.25, 0.5, 0.75, 1.0};
    for (size_t i = 0; i < defaultGraph5.size(); ++i) {
        const ArbGraphPt& p = defaultGraph5[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.vertex.x, xs[i]);
        EXPECT_EQ(p.vertex.y, 0.0);
        // 0.10000000149011612 is 0.1 rounded to float and widened back to double, so the
        // comparison is exact; the first point has no in-handle and the last no out-handle.
        EXPECT_EQ(p.vertex.tan_in_x, i == 0 ? 0.0 : -0.10000000149011612);
        EXPECT_EQ(p.vertex.tan_out_x, i == 4 ? 0.0 : 0.10000000149011612);
        EXPECT_EQ(p.user_in_x, p.vertex.tan_in_x);
        EXPECT_EQ(p.user_out_x, p.vertex.tan_out_x);
        EXPECT_EQ(p.copy_x, p.vertex.x);
        EXPECT_EQ(p.reserved, -1);
        EXPECT_EQ(p.mirror, 1);
        EXPECT_EQ(p.in_dragged_last, 0);
        EXPECT_EQ(p.linear, 0);
        // Padding is part of the stored bytes, so it must be zero for byte-exact files.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
        EXPECT_EQ(bytes[54] | bytes[55], 0);
        for (int b = 105; b < 112; ++b) EXPECT_EQ(bytes[b], 0) << b;
    }
}

}  // namespace
