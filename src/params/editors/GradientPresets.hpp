// Seventeen ready-made gradients and the picker that offers them: one row per preset, a
// labelled button and a swatch of the preset as it would render with the current blending,
// hue shift, colour space and preview gamma. A click on a row replaces "Color Gradient"
// with the preset's stops.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "host_custom_ui.h"
#include "records.hpp"

struct GradientPreset {
    const ArbGradientPt* stops;
    std::size_t count;
    std::string name;
};

inline constexpr std::size_t kPresetCount = 17;
// In row order.
extern const std::array<GradientPreset, kPresetCount> presets;

// The row under a point (0 to 16), or -1; nothing above the bottom of the title row.
int GetHighlightedPresetButton(const DRAWBOT_PointF32& point, PF_EventExtra* event);
// Adjust-cursor events: the mouse point goes to the sequence data for the next draw.
PF_Err MouseHoverPreset(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event);
// Click events: the row's preset becomes "Color Gradient". Always handled; 0.
PF_Err MouseClickPreset(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event);
// Draw events: every row, the one under the last mouse point highlighted.
PF_Err DrawGradPresetsEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event);
