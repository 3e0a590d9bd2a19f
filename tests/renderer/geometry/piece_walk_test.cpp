/*
 * Checks two numeric helpers against hand-worked values. arc_step_count turns an arc's sweep,
 * radius and tolerance into a count of chords, or no count for inputs it rejects. fits_f32 tells
 * whether a double, or every component of a glm vector, lies within the finite float range. Each
 * table row carries its own name, and SCOPED_TRACE attaches that name to any failure.
 */
#include "piece_walk.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Counts worked by hand from sweep / (2·acos(1 − e/r)): acos(0.9999) ≈ 0.0141422,
// acos(0.99) ≈ 0.141539, acos(1/2) = π/3, acos(0) = π/2.
TEST(ArcStepCount, Table) {
    // Each name gives in parentheses the unrounded count from the formula, and the expected steps
    // are that count rounded up, kept between 3 and 1024. For example, the half turn of radius 100
    // at tolerance 0.01 gives π / (2 · 0.0141422) ≈ 111.07, so 112 chords. A count of 1.5 gives 3,
    // and a huge radius gives 1024.
    const struct {
        const char* name;
        double sweep, radius, tolerance;
        std::optional<uint32_t> steps;
    } cases[] = {
        {"half turn, r 100, e 0.01 (111.07)", kPi, 100.0, 0.01, 112},
        {"quarter turn, r 10, e 0.1 (5.55)", kPi / 2, 10.0, 0.1, 6},
        {"full turn, r 500, e 0.05 (222.14)", 2 * kPi, 500.0, 0.05, 223},
        {"one and a half turns, r 2, e 1 (4.5)", 3 * kPi, 2.0, 1.0, 5},
        {"half turn, r 2, e 1 (1.5): the least", kPi, 2.0, 1.0, 3},
        {"tolerance beyond the radius (1)", kPi, 1.0, 5.0, 3},
        {"zero radius (2)", 2 * kPi, 0.0, 0.01, 3},
        {"huge radius: the most", kPi, 1e9, 1e-3, 1024},
        {"infinite sweep: the most", kInf, 10.0, 0.1, 1024},
        {"NaN sweep", kNaN, 10.0, 0.1, std::nullopt},
        {"NaN radius: a quarter turn per chord (4.5)", 4.5 * kPi, kNaN, 0.1, 5},
        {"negative radius", kPi, -1.0, 0.01, std::nullopt},
        {"negative tolerance", kPi, 10.0, -0.1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderer::arc_step_count(c.sweep, c.radius, c.tolerance), c.steps);
    }
}

TEST(FitsF32, RangeEndsAtTheLargestFloat) {
    // The first double above FLT_MAX, so the checks pin the range's end exactly, on both signs.
    const double beyond = std::nextafter(static_cast<double>(FLT_MAX), kInf);
    EXPECT_TRUE(renderer::fits_f32(static_cast<double>(FLT_MAX)));
    EXPECT_TRUE(renderer::fits_f32(-static_cast<double>(FLT_MAX)));
    EXPECT_FALSE(renderer::fits_f32(beyond));
    EXPECT_FALSE(renderer::fits_f32(-beyond));
    EXPECT_FALSE(renderer::fits_f32(kInf));
    EXPECT_FALSE(renderer::fits_f32(kNaN));
    // A vector fails when any one of its components fails, whatever the others hold.
    EXPECT_FALSE(renderer::fits_f32(glm::dvec2(0.0, beyond)));
    EXPECT_FALSE(renderer::fits_f32(glm::dvec3(0.0, 0.0, kNaN)));
    EXPECT_TRUE(renderer::fits_f32(glm::dvec3(1.0, -2.0, 3.0)));
}

}  // namespace
