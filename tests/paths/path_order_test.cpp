#include "PathOrder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <numeric>
#include <vector>

namespace {

using renderer::TrimMultiplePaths;
using U64 = std::vector<uint64_t>;

U64 iota(size_t n) {
    U64 v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// Hands out a scripted list of 32-bit outputs, so that rejections can be driven.
struct Scripted {
    std::deque<uint32_t> outputs;
    uint32_t operator()() {
        const uint32_t r = outputs.front();
        outputs.pop_front();
        return r;
    }
};

TEST(PathOrder, GeneratorIsTheStandardTwister) {
    // First outputs of MT19937 seeded with 1 by the standard initialisation; the shuffle
    // tables below were worked by hand from these and from those of seed 9999.
    std::mt19937 one(1);
    EXPECT_EQ(one(), 1791095845u);
    EXPECT_EQ(one(), 4282876139u);
    std::mt19937 standard;  // default seed 5489: its 10000th output is the standard's check value
    standard.discard(9999);
    EXPECT_EQ(standard(), 4123659995u);
}

TEST(PathOrder, MaskedDrawKeepsLowBitsAndRejectsAboveRange) {
    // d = 4 needs 3 bits: 13 & 7 = 5 and 6 are rejected, 11 & 7 = 3 taken.
    Scripted gen{{13, 6, 11}};
    EXPECT_EQ(path_order::draw_masked(gen, 4), 3u);
    EXPECT_TRUE(gen.outputs.empty());
    // d = 1: one bit.
    Scripted odd{{0xFFFFFFFE, 7}};
    EXPECT_EQ(path_order::draw_masked(odd, 1), 0u);
    EXPECT_EQ(path_order::draw_masked(odd, 1), 1u);
}

TEST(PathOrder, BucketedDrawRejectsTheIncompleteLastBucket) {
    // k = 3: 4294967295 / 3 = 1431655765 whole buckets; only 4294967295 itself falls in
    // the incomplete one.
    Scripted gen{{4294967295u, 4294967294u}};
    EXPECT_EQ(path_order::draw_bucketed(gen, 3), 4294967294u % 3);
    EXPECT_TRUE(gen.outputs.empty());
    // k = 7: 4294967295 = 7 * 613566756 + 3, so 4294967292 and above are rejected.
    Scripted seven{{4294967292u, 4294967291u}};
    EXPECT_EQ(path_order::draw_bucketed(seven, 7), 4294967291u % 7);
    // k = 4 divides 2^32: every output is taken.
    Scripted four{{4294967295u}};
    EXPECT_EQ(path_order::draw_bucketed(four, 4), 3u);
}

struct ShuffleCase {
    uint32_t seed;
    size_t n;
    U64 macos;
    U64 windows;
};

TEST(PathOrder, ShufflesOfBothVariantsForAGivenSeed) {
    // Worked by hand from the generator outputs (see GeneratorIsTheStandardTwister).
    const ShuffleCase cases[] = {
        {1, 5, {3, 1, 2, 4, 0}, {3, 1, 2, 4, 0}},
        {9999, 5, {1, 4, 3, 2, 0}, {1, 4, 3, 0, 2}},
        {9999, 2, {0, 1}, {1, 0}},
    };
    for (const ShuffleCase& c : cases) {
        U64 mac = iota(c.n), win = iota(c.n);
        shuffle_macos(mac, c.seed);
        shuffle_windows(win, c.seed);
        EXPECT_EQ(mac, c.macos) << "seed " << c.seed << " n " << c.n;
        EXPECT_EQ(win, c.windows) << "seed " << c.seed << " n " << c.n;
    }
}

TEST(PathOrder, ShuffleIsAPermutationAndRepeatable) {
    for (ShuffleVariant variant : {ShuffleVariant::MacOS, ShuffleVariant::Windows}) {
        U64 a = iota(257), b = iota(257);
        apply_vector_order_mod(a, TrimMultiplePaths::Individually, false, true, false, 77, variant);
        apply_vector_order_mod(b, TrimMultiplePaths::Individually, false, true, false, 77, variant);
        EXPECT_EQ(a, b);
        EXPECT_NE(a, iota(257));
        U64 sorted = a;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, iota(257));
    }
}

TEST(PathOrder, IncrementInterleavesOrSplits) {
    // Simultaneously: the two halves interleaved; otherwise evens, then odds.
    U64 sim = iota(5), ind = iota(5);
    apply_vector_order_mod(sim, TrimMultiplePaths::Simultaneously, false, false, true, 0);
    apply_vector_order_mod(ind, TrimMultiplePaths::Individually, false, false, true, 0);
    EXPECT_EQ(sim, (U64{0, 3, 1, 4, 2}));
    EXPECT_EQ(ind, (U64{0, 2, 4, 1, 3}));
    U64 six = iota(6);
    apply_vector_order_mod(six, TrimMultiplePaths::Simultaneously, false, false, true, 0);
    EXPECT_EQ(six, (U64{0, 3, 1, 4, 2, 5}));
}

TEST(PathOrder, TheTwoIncrementsAreInverse) {
    for (size_t n : {0u, 1u, 2u, 5u, 6u, 11u}) {
        U64 v = iota(n);
        EXPECT_EQ(evens_then_odds(interleave_halves(v)), v) << n;
        EXPECT_EQ(interleave_halves(evens_then_odds(v)), v) << n;
    }
}

TEST(PathOrder, StepOrderDependsOnTheMode) {
    // Simultaneously: increment, then reverse. Otherwise: reverse, then increment.
    U64 sim = iota(5), ind = iota(5);
    apply_vector_order_mod(sim, TrimMultiplePaths::Simultaneously, true, false, true, 0);
    apply_vector_order_mod(ind, TrimMultiplePaths::Individually, true, false, true, 0);
    EXPECT_EQ(sim, (U64{2, 4, 1, 3, 0}));
    EXPECT_EQ(ind, (U64{4, 2, 0, 3, 1}));
    // A mode value outside the popup's counts as "other".
    U64 other = iota(5);
    apply_vector_order_mod(other, static_cast<TrimMultiplePaths>(7), true, false, true, 0);
    EXPECT_EQ(other, ind);
    // Randomize comes last: reverse then shuffle equals shuffling the reversed vector.
    U64 a = iota(9), b{8, 7, 6, 5, 4, 3, 2, 1, 0};
    apply_vector_order_mod(a, TrimMultiplePaths::Individually, true, true, false, 9999, ShuffleVariant::MacOS);
    shuffle_macos(b, 9999);
    EXPECT_EQ(a, b);
}

TEST(PathOrder, SignedTimesArePermutedNotChanged) {
    std::vector<int32_t> times{10, 10, 9, 8, 7};
    apply_vector_order_mod(times, TrimMultiplePaths::Simultaneously, false, false, true, 0);
    EXPECT_EQ(times, (std::vector<int32_t>{10, 8, 10, 7, 9}));
}

TEST(PathOrder, ShortVectorsStayAsTheyAre) {
    for (ShuffleVariant variant : {ShuffleVariant::MacOS, ShuffleVariant::Windows}) {
        U64 one{42}, none;
        apply_vector_order_mod(one, TrimMultiplePaths::Simultaneously, true, true, true, 5, variant);
        apply_vector_order_mod(none, TrimMultiplePaths::Individually, true, true, true, 5, variant);
        EXPECT_EQ(one, U64{42});
        EXPECT_TRUE(none.empty());
    }
}

TEST(PathOrder, BuildPicksOneVariant) {
    U64 built = iota(5), expected = iota(5);
    apply_vector_order_mod(built, TrimMultiplePaths::Individually, false, true, false, 9999);
#if defined(ZARNIC_SHUFFLE_WINDOWS) && ZARNIC_SHUFFLE_WINDOWS
    shuffle_windows(expected, 9999);
#else
    shuffle_macos(expected, 9999);
#endif
    EXPECT_EQ(built, expected);
}

}  // namespace
