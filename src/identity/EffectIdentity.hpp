// Who the effect tells the host it is: the same in the registration call, in global setup
// and in the plug-in resource.
#pragma once

#include <cstdint>
#include <string>

#include "ZarnicPro_Err.hpp"
#include "host_effect.h"

inline constexpr const char* kEffectName = "Zarnic Pro";
inline constexpr const char* kEffectMatchName = "VOXAZARNICPRO";
inline constexpr const char* kEffectCategory = "Velquor";
inline constexpr const char* kEffectEntryPoint = "EffectMain";
inline constexpr const char* kSupportAddress = "https://velquor.example/support";
// The web pages the panel's "About & Support" buttons open.
inline constexpr const char* kProductPageAddress = "https://velquor.example/zarnic-pro";
inline constexpr const char* kFreePluginsAddress = "https://velquor.example/free-plugins";

constexpr A_long four_cc(char a, char b, char c, char d) {
    return static_cast<A_long>((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
                               (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}
inline constexpr A_long kEffectKind = four_cc('e', 'F', 'K', 'T');
// The one host in which the effect steps aside: it reports itself obsolete and shows no text.
inline constexpr A_long kPremiereApplId = four_cc('P', 'r', 'M', 'r');

inline constexpr A_long kEffectApiVersionMajor = 13;
inline constexpr A_long kEffectApiVersionMinor = 29;
inline constexpr A_long kEffectReservedInfo = 8;

// The host's version word: version << 19 | subversion << 15 | bugfix << 11 | stage << 9 | build.
constexpr A_u_long pf_version(A_u_long version, A_u_long subversion, A_u_long bugfix, A_u_long stage,
                              A_u_long build) {
    return (version << 19) | (subversion << 15) | (bugfix << 11) | (stage << 9) | build;
}
inline constexpr A_u_long kEffectVersion =
    pf_version(ZARNIC_VERSION_MAJOR, ZARNIC_VERSION_MINOR, ZARNIC_VERSION_PATCH, 0, 0);
static_assert(kEffectVersion == 0x80000);

inline constexpr int32_t kGlobalOutFlags = PF_OutFlag_WIDE_TIME_INPUT | PF_OutFlag_DISPLAY_ERROR_MESSAGE |
                                           PF_OutFlag_CUSTOM_UI | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
inline constexpr int32_t kGlobalOutFlags2 =
    PF_OutFlag2_SUPPORTS_QUERY_DYNAMIC_FLAGS | PF_OutFlag2_I_USE_3D_CAMERA |
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_SUPPORTS_SMART_RENDER |
    PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_DEPENDS_ON_UNREFERENCED_MASKS |
    PF_OutFlag2_I_MIX_GUID_DEPENDENCIES | PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
static_assert(kGlobalOutFlags == 0x04008102);
static_assert(kGlobalOutFlags2 == 0x0828140B);

// "1.0.0"
std::string version_text();
