// The effect's 160 parameters as data: one row per parameter, in the order of
// declaration. ParamsSetup turns each row into the host's definition; the rows are also
// what the disk ids (the keys of every saved value) are read from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ArbString.hpp"
#include "ParamIndex.hpp"
#include "host_params.h"

struct ParamRow {
    ParamIndex index;
    A_long disk_id;
    PF_ParamType type;
    const char* name;  // null for the names made at declaration (title, system and GPU lines)
    PF_ParamFlags flags;
    PF_ParamUIFlags ui_flags;
    A_short ui_width, ui_height;
    // Sliders: the valid and slider ranges. Fixed sliders and angles in their units.
    double valid_min, valid_max, slider_min, slider_max;
    // Sliders and angles: the default; popups: the choice number; checkboxes: 0 or 1;
    // points: x percent; paths: the mask number; layers: PF_LayerDefault_*.
    double dephault;
    double dephault_y;  // points: y percent
    A_short precision;
    bool percent;
    A_short num_choices;
    const char* text;  // popup choices, checkbox label or button text
    PF_Pixel8 color;   // colours: the default
    float curve_tolerance;
};

inline constexpr int kParamRowCount = PARAM_COUNT - 1;

// "Total Copies"' largest value: the repeater draws no more copies, which bounds the paths
// and gradients one frame builds; a count past it did not come from the parameter.
inline constexpr A_long kMaxTotalCopies = 1000;

extern const std::array<ParamRow, kParamRowCount> kParamTable;

// The reference constants the arbitrary-data definitions carry, which the host hands back
// with every callback on their values (the text's is its handler's marker).
inline constexpr uint64_t kGraphRefcon = 0x41524247;  // "ARBG"
inline constexpr uint64_t kGradientRefcon = (uint64_t{'Z'} << 24) | (uint64_t{'a'} << 16) | (uint64_t{'G'} << 8) | 'r';

// The row of a parameter; index 1 to 160.
inline const ParamRow& param_row(int index) { return kParamTable[static_cast<std::size_t>(index - 1)]; }
