#include "pass_budget.hpp"

#include <gtest/gtest.h>

namespace renderer {
namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;

// Whether `bytes` fit below `limit`.
std::function<bool(uint64_t)> below(uint64_t limit) {
    return [limit](uint64_t bytes) { return bytes <= limit; };
}

TEST(PassTriangleBudget, TheBudgetWhereItCanBeMapped) {
    // 384 MiB at 256 bytes a triangle.
    EXPECT_EQ(pass_triangle_budget(UINT64_MAX, below(UINT64_MAX)), 1572864u);
    // A test's lower bound holds.
    EXPECT_EQ(pass_triangle_budget(97, below(UINT64_MAX)), 97u);
    EXPECT_EQ(pass_triangle_budget(0, below(UINT64_MAX)), 1u);
    // A sample's own budget: 1 GiB at 256 bytes a triangle.
    EXPECT_EQ(pass_triangle_budget(UINT64_MAX, below(UINT64_MAX), kSamplePassBytes), 4194304u);
}

TEST(PassTriangleBudget, HalvedUntilTwiceItCanBeMapped) {
    // 768 MiB cannot be mapped, 384 can: a pass of 192 MiB.
    EXPECT_EQ(pass_triangle_budget(UINT64_MAX, below(500 * MiB)), 192 * MiB / 256);
    EXPECT_EQ(pass_triangle_budget(UINT64_MAX, below(100 * MiB)), 48 * MiB / 256);
    EXPECT_EQ(pass_triangle_budget(UINT64_MAX, below(500 * MiB), kSamplePassBytes), 128 * MiB / 256);
    // However little can be mapped, the least.
    EXPECT_EQ(pass_triangle_budget(UINT64_MAX, below(0)), 16 * MiB / 256);
}

}  // namespace
}  // namespace renderer
