// The title logo at the top of the panel: a 584 x 164 image drawn at half size into the
// 292 x 82 title control.
#pragma once

#include <cstdint>

#include "host_custom_ui.h"

inline constexpr unsigned kBannerWidth = 584;
inline constexpr unsigned kBannerHeight = 164;
inline constexpr unsigned kBannerRowBytes = kBannerWidth * 4;
// Two image pixels to one panel pixel.
inline constexpr float kBannerScale = 2.0f;

// The logo's pixels: kBannerHeight rows of kBannerRowBytes, each pixel blue, green, red,
// alpha with straight alpha. Made once, then read-only.
const uint8_t* zp_banner_map();

// A draw event of the title control: the logo fills the control. The first drawing error
// is the result; the event is marked handled only when the drawing succeeded.
PF_Err DrawTitleLogo(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event);
