// How much of a UTF-16 text fits a host label buffer.
#pragma once

#include <cstddef>

#include "platform.hpp"

// The number of leading units to keep: at most one less than the buffer (for the
// terminator), and never ending between the two halves of a surrogate pair, which would
// leave the host half a character.
template <typename Unit>
std::size_t label_units_that_fit(const Unit* units, std::size_t count) {
    std::size_t keep = count < LABEL_BUFFER_UNITS - 1 ? count : LABEL_BUFFER_UNITS - 1;
    if (keep < count && keep > 0) {
        const auto last = static_cast<std::uint32_t>(units[keep - 1]);
        if (last >= 0xD800 && last <= 0xDBFF) --keep;
    }
    return keep;
}
