// The "Trim Order" modifiers ("Reverse", "Increment", "Randomize" with "Random Seed"):
// permutations of the order in which paths are trimmed one after another, or of the
// per-path time offsets when they are trimmed simultaneously.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "records.hpp"

// The two shuffles that a seed may drive. The two builds of the effect have always
// shuffled differently, and projects keep their look on the platform they were made on,
// so both are kept; the build picks one (ZARNIC_SHUFFLE_WINDOWS).
enum class ShuffleVariant { MacOS, Windows };

#if defined(ZARNIC_SHUFFLE_WINDOWS) && ZARNIC_SHUFFLE_WINDOWS
inline constexpr ShuffleVariant kBuildShuffleVariant = ShuffleVariant::Windows;
#else
inline constexpr ShuffleVariant kBuildShuffleVariant = ShuffleVariant::MacOS;
#endif

namespace path_order {

// A draw from 0 ... d: the low bits of one 32-bit output, enough to hold d, drawn again
// while they exceed d. d above 32 bits takes two outputs, low word first.
template <typename Generator>
uint64_t draw_masked(Generator& gen, uint64_t d) {
    int bits = 0;
    while (bits < 64 && (d >> bits) != 0) ++bits;
    const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    for (;;) {
        uint64_t r = static_cast<uint32_t>(gen());
        if (bits > 32) r |= static_cast<uint64_t>(static_cast<uint32_t>(gen())) << 32;
        r &= mask;
        if (r <= d) return r;
    }
}

// A draw from 0 ... k-1 (k from 1 to 2^32) by rejection of the incomplete last bucket of
// the 32-bit range.
template <typename Generator>
uint64_t draw_bucketed(Generator& gen, uint64_t k) {
    constexpr uint64_t kMax = 4294967295u;
    for (;;) {
        const uint64_t r = static_cast<uint32_t>(gen());
        if (r / k < kMax / k || kMax % k == k - 1) return r % k;
    }
}

}  // namespace path_order

// Seeded shuffles of the two builds; the same seed gives the same order on one variant.
// The Windows variant draws from ranges of at most 2^32 values, so longer vectors (far
// beyond any path count) are left as they are.
template <typename T>
void shuffle_macos(std::vector<T>& v, uint32_t seed) {
    std::mt19937 gen(seed);
    const size_t n = v.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        const uint64_t j = path_order::draw_masked(gen, n - 1 - i);
        if (j != 0) std::swap(v[i], v[i + j]);
    }
}

template <typename T>
void shuffle_windows(std::vector<T>& v, uint32_t seed) {
    const size_t n = v.size();
    if (n > (uint64_t{1} << 32)) return;
    std::mt19937 gen(seed);
    for (size_t i = 1; i < n; ++i) {
        const uint64_t j = path_order::draw_bucketed(gen, i + 1);
        if (j != i) std::swap(v[i], v[j]);
    }
}

// "Increment" when trimming simultaneously: the two halves interleaved, v[0], v[h], v[1],
// v[h+1], ... with h = (n + 1) / 2.
template <typename T>
std::vector<T> interleave_halves(const std::vector<T>& v) {
    const size_t n = v.size(), h = (n + 1) / 2;
    std::vector<T> out;
    out.reserve(n);
    for (size_t i = 0; i < h; ++i) {
        out.push_back(v[i]);
        if (h + i < n) out.push_back(v[h + i]);
    }
    return out;
}

// "Increment" otherwise, the inverse of interleave_halves: even positions, then odd ones.
template <typename T>
std::vector<T> evens_then_odds(const std::vector<T>& v) {
    std::vector<T> out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); i += 2) out.push_back(v[i]);
    for (size_t i = 1; i < v.size(); i += 2) out.push_back(v[i]);
    return out;
}

// Permutes `v` in place. With mode Simultaneously the steps run Increment, Reverse,
// Randomize; with any other mode Reverse, Increment, Randomize; each only when its flag
// is set.
template <typename T>
void apply_vector_order_mod(std::vector<T>& v, renderer::TrimMultiplePaths mode, bool reverse, bool randomize,
                            bool increment, uint32_t seed, ShuffleVariant variant = kBuildShuffleVariant) {
    const bool simultaneously = mode == renderer::TrimMultiplePaths::Simultaneously;
    const auto reverse_step = [&] {
        if (reverse) std::reverse(v.begin(), v.end());
    };
    if (simultaneously) {
        if (increment) v = interleave_halves(v);
        reverse_step();
    } else {
        reverse_step();
        if (increment) v = evens_then_odds(v);
    }
    if (randomize && v.size() >= 2) {
        if (variant == ShuffleVariant::Windows) {
            shuffle_windows(v, seed);
        } else {
            shuffle_macos(v, seed);
        }
    }
}
