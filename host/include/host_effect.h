// Declarations the effect compiles against for the host's effect interface.
// Written for this project from what the effect relies on; the values that the effect
// does not depend on are this stand-in's own choice. Later layers add parameters,
// SmartFX, paths, layers, custom UI and drawing as the effect starts to use them.
#pragma once

#include <cstdint>

extern "C" {

using A_long = int32_t;
using A_u_long = uint32_t;
using A_short = int16_t;
using A_u_short = uint16_t;
using A_char = char;
using A_Boolean = uint8_t;
using PF_Boolean = uint8_t;
using PF_FpLong = double;
using PF_FpShort = float;

// Error codes that pass between the effect and the host.
using PF_Err = int32_t;
enum : PF_Err {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
    PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518,
};
// The host's error for a suite that could not be acquired.
constexpr PF_Err A_Err_MISSING_SUITE = 13;

// Command selectors sent to the entry point.
using PF_Cmd = int32_t;
enum : PF_Cmd {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
};

// Global flag bits the effect reports.
enum : int32_t {
    PF_OutFlag_WIDE_TIME_INPUT = 0x2,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100,
    PF_OutFlag_CUSTOM_UI = 0x8000,
    PF_OutFlag_REFRESH_UI = 0x40000,  // set by a UI command: the host redraws the panel
    PF_OutFlag_I_AM_OBSOLETE = 0x200000,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 0x04000000,
};
enum : int32_t {
    PF_OutFlag2_SUPPORTS_QUERY_DYNAMIC_FLAGS = 0x1,
    PF_OutFlag2_I_USE_3D_CAMERA = 0x2,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 0x8,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 0x400,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 0x1000,
    PF_OutFlag2_DEPENDS_ON_UNREFERENCED_MASKS = 0x80000,
    PF_OutFlag2_I_MIX_GUID_DEPENDENCIES = 0x200000,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 0x08000000,
};

struct PF_LRect {
    A_long left, top, right, bottom;
};
struct PF_Point {
    A_long h, v;
};
struct PF_RationalScale {
    A_long num;
    A_u_long den;
};

// One vertex of a host path: the point and its two tangents, all doubles.
struct PF_PathVertex {
    PF_FpLong x, y;
    PF_FpLong tan_in_x, tan_in_y;
    PF_FpLong tan_out_x, tan_out_y;
};

// Movable memory block: a pointer to the block's address (the master pointer).
using PF_Handle = void**;

// A pixel buffer ("world"). Pixels are alpha, red, green, blue per pixel at 8, 16
// (0..32768) or 32-bit float per channel; rows are `rowbytes` apart.
struct PF_Pixel8 { uint8_t alpha, red, green, blue; };
struct PF_Pixel16 { uint16_t alpha, red, green, blue; };
struct PF_PixelFloat { float alpha, red, green, blue; };
constexpr int32_t PF_MAX_CHAN16 = 32768;

struct PF_LayerDef {
    void* reserved0;
    void* data;          // first pixel of the first row
    A_long rowbytes;     // may be larger than width * pixel size
    A_long width;
    A_long height;
    PF_LRect extent_hint;
    A_long origin_x, origin_y;
    A_long world_flags;
    A_long bit_depth;    // stand-in's own record of the pixel depth: 8, 16 or 32
    A_long dephault;     // as a layer parameter: its default (PF_LayerDefault_*)
};
using PF_EffectWorld = PF_LayerDef;

struct PF_ParamDef;
struct PF_InData;
struct PF_OutData;
struct SPBasicSuite;
struct PF_CustomUIInfo;

// Interaction callbacks of the in data (the definitions they take are in host_params.h).
// `effect_ref` is the in data's own; times are in the in data's units (value / scale).
struct PF_InteractCallbacks {
    // Fills `param` with the parameter's value at `what_time`. The definition stays the
    // host's: every checkout is checked in again, also when it failed.
    PF_Err (*checkout_param)(void* effect_ref, A_long index, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(void* effect_ref, PF_ParamDef* param);
    // During parameter setup: appends the definition (index -1) to the effect's list.
    PF_Err (*add_param)(void* effect_ref, A_long index, PF_ParamDef* def);
    PF_Err (*abort)(void* effect_ref);
    PF_Err (*progress)(void* effect_ref, A_long current, A_long total);
    PF_Err (*register_ui)(void* effect_ref, PF_CustomUIInfo* info);
};

// Utility callbacks of the in data the effect uses.
struct PF_UtilCallbacks {
    PF_Handle (*host_new_handle)(uint64_t size);
    void* (*host_lock_handle)(PF_Handle h);
    void (*host_unlock_handle)(PF_Handle h);
    void (*host_dispose_handle)(PF_Handle h);
    uint64_t (*host_get_handle_size)(PF_Handle h);
    PF_Err (*host_resize_handle)(uint64_t new_size, PF_Handle* h);
    // World utilities. Fill: `color` null means transparent black, `rect` null the whole
    // world. Copy: `src_rect` null is the whole source; it lands at `dst_rect`'s corner
    // (null: the destination's origin), clipped to the destination.
    PF_Err (*fill)(void* effect_ref, const PF_Pixel8* color, const PF_LRect* rect, PF_EffectWorld* world);
    PF_Err (*copy)(void* effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, const PF_LRect* src_rect,
                   const PF_LRect* dst_rect);
};

struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    void* effect_ref;
    int32_t quality;
    A_long version_major, version_minor;
    A_long serial_num;
    A_long appl_id;              // four-character host application id
    A_long num_params;
    A_long reserved;
    A_long what_cpu, what_fpu;
    A_long current_time, time_step, total_time, local_time_step;
    A_u_long time_scale;
    A_long field;
    int32_t shutter_angle, width, height;
    PF_LRect extent_hint;
    A_long output_origin_x, output_origin_y;
    PF_RationalScale downsample_x, downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    A_long in_flags;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    A_long start_sampL, dur_sampL, total_sampL;
    SPBasicSuite* pica_basicP;
    A_long pre_effect_source_origin_x, pre_effect_source_origin_y;
    int32_t shutter_phase;
};

struct PF_OutData {
    A_u_long my_version;
    A_char name[32];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_seq_data_size;
    PF_Handle frame_data;
    A_long width, height;
    PF_Point origin;
    int32_t out_flags;
    A_char return_msg[256];
    A_long start_sampL, dur_sampL;
    int32_t dest_snd;
    int32_t out_flags2;
};

// Registration made from PluginDataEntryFunction2.
using PF_PluginDataPtr = void*;
using PF_PluginDataCB2 = PF_Err (*)(PF_PluginDataPtr plugin_data, const A_char* name,
                                   const A_char* match_name, const A_char* category,
                                   const A_char* entry_point_name, A_long kind,
                                   A_long api_version_major, A_long api_version_minor,
                                   A_long reserved_info, const A_char* support_url);

using PF_EffectMainFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                    PF_ParamDef* params[], PF_LayerDef* output, void* extra);
using PF_PluginDataEntryFunc = PF_Err (*)(PF_PluginDataPtr plugin_data,
                                         PF_PluginDataCB2 callback, SPBasicSuite* basic,
                                         const A_char* host_name, const A_char* host_version);

}  // extern "C"

#if defined(_WIN32)
#define PF_EXPORT extern "C" __declspec(dllexport)
#else
#define PF_EXPORT extern "C" __attribute__((visibility("default")))
#endif
