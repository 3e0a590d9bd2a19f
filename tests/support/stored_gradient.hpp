// Gradients as the tests give them to the effect: the stored form of a list of stops, and a
// long list of stops that differ from their neighbours.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "records.hpp"

// The stored gradient's bytes: the byte count of the stops, the stops, a closing zero.
inline std::vector<uint8_t> stored_gradient(const std::vector<ArbGradientPt>& stops) {
    const uint32_t count = static_cast<uint32_t>(stops.size() * sizeof(ArbGradientPt));
    std::vector<uint8_t> bytes(4 + count + 1, 0);
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, stops.data(), count);
    return bytes;
}

// `n` (at least 2) opaque stops spread evenly from 0 to 1, each colour channel cycling with
// its own period (3, 5 and 7 stops), so that no two neighbours have the same colour.
inline std::vector<ArbGradientPt> many_stops(int n) {
    std::vector<ArbGradientPt> stops;
    for (int i = 0; i < n; ++i) stops.push_back({i / (n - 1.0), 1, (i % 3) / 2.0f, (i % 5) / 4.0f, (i % 7) / 6.0f});
    return stops;
}
