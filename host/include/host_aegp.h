// Types shared by the host's layer, stream, keyframe, mask, text, path and memory suites:
// times, matrices, the opaque handles the host gives out, and stream values.
#pragma once

#include <cstdint>

#include "host_effect.h"

extern "C" {

using A_Err = int32_t;
using A_FpLong = double;
using A_u_char = uint8_t;
using AEGP_PluginID = A_long;

// The effect reference of the in data, as the suites take it.
using PF_ProgPtr = void*;

// A time is value / scale seconds.
struct A_Time {
    A_long value;
    A_u_long scale;
};

// Row-vector convention: a point becomes (x, y, z, 1) * mat.
struct A_Matrix4 {
    A_FpLong mat[4][4];
};

struct A_FloatPoint {
    A_FpLong x, y;
};
struct A_FloatPoint3 {
    A_FpLong x, y, z;
};

// Handles the host gives out; only the host looks inside.
struct AEGP_LayerOpaque;
struct AEGP_CompOpaque;
struct AEGP_StreamRefOpaque;
struct AEGP_EffectRefOpaque;
struct AEGP_MaskOutlineOpaque;
struct AEGP_TextOutlinesOpaque;
struct AEGP_MemHandleOpaque;
struct PF_PathOutlineOpaque;
using AEGP_LayerH = AEGP_LayerOpaque*;
using AEGP_CompH = AEGP_CompOpaque*;
using AEGP_StreamRefH = AEGP_StreamRefOpaque*;
using AEGP_EffectRefH = AEGP_EffectRefOpaque*;
using AEGP_MaskOutlineValH = AEGP_MaskOutlineOpaque*;
using AEGP_TextOutlinesH = AEGP_TextOutlinesOpaque*;
using AEGP_MemHandle = AEGP_MemHandleOpaque*;
using PF_PathOutlinePtr = PF_PathOutlineOpaque*;

using AEGP_LayerIDVal = A_long;  // 0 names no layer
using AEGP_KeyframeIndex = A_long;
using PF_PathID = A_u_long;  // a mask's id on its layer; 0 names none
using AEGP_MemSize = A_u_long;

using AEGP_ObjectType = A_long;
enum : AEGP_ObjectType {
    AEGP_ObjectType_NONE = -1,
    AEGP_ObjectType_AV = 0,
    AEGP_ObjectType_LIGHT = 1,
    AEGP_ObjectType_CAMERA = 2,
    AEGP_ObjectType_TEXT = 3,
    AEGP_ObjectType_VECTOR = 4,
};

using AEGP_LTimeMode = A_long;
enum : AEGP_LTimeMode {
    AEGP_LTimeMode_LayerTime = 0,
    AEGP_LTimeMode_CompTime = 1,
};

using AEGP_LayerStream = A_long;
enum : AEGP_LayerStream {
    AEGP_LayerStream_NONE = -1,
    AEGP_LayerStream_ANCHORPOINT = 0,
    AEGP_LayerStream_POSITION = 1,
    AEGP_LayerStream_SCALE = 2,
    AEGP_LayerStream_ROTATION = 3,
};

using AEGP_StreamType = A_long;
enum : AEGP_StreamType {
    AEGP_StreamType_NO_DATA = 0,
    AEGP_StreamType_ThreeD_SPATIAL = 1,
    AEGP_StreamType_ThreeD = 2,
    AEGP_StreamType_TwoD_SPATIAL = 3,
    AEGP_StreamType_TwoD = 4,
    AEGP_StreamType_OneD = 5,
    AEGP_StreamType_COLOR = 6,
    AEGP_StreamType_ARB = 7,
    AEGP_StreamType_LAYER_ID = 9,
    AEGP_StreamType_MASK = 11,
};

using AEGP_DynStreamFlags = A_long;
enum : AEGP_DynStreamFlags {
    AEGP_DynStreamFlag_ACTIVE_EYEBALL = 0x1,  // the item is switched on
    AEGP_DynStreamFlag_HIDDEN = 0x2,
    AEGP_DynStreamFlag_DISABLED = 0x4,
};

struct AEGP_ColorVal {
    A_FpLong alpha, red, green, blue;
};

// The value of a stream at one time. Mask values own an outline until disposed.
union AEGP_StreamVal2 {
    A_FloatPoint3 three_d;
    A_FloatPoint two_d;
    A_FpLong one_d;
    AEGP_ColorVal color;
    PF_Handle arbH;
    AEGP_MaskOutlineValH mask;
    AEGP_LayerIDVal layer_id;
};
struct AEGP_StreamValue2 {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
};

// A mask-outline vertex: the tangents are relative to the vertex.
struct AEGP_MaskVertex {
    A_FpLong x, y;
    A_FpLong tan_in_x, tan_in_y;
    A_FpLong tan_out_x, tan_out_y;
};

// Room for a match name with its terminating NUL.
constexpr int AEGP_MAX_STREAM_MATCH_NAME_SIZE = 40;

}  // extern "C"
