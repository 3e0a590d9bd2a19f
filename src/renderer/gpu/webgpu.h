// The subset of the standard WebGPU C interface the renderer uses, declared for the
// library this project links (which ships no header). Values and record layouts are
// those of that library's build; every record the renderer hands over or reads back is
// pinned below by its size and the offsets that were checked against the binary.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- Handles --------------------------------------------------------------------------
typedef struct WGPUInstanceImpl* WGPUInstance;
// Each handle points to a struct that is declared but never defined. The compiler therefore
// rejects one kind of handle where another is asked for, and no handle can be dereferenced; only
// the library's functions act on them.
typedef struct WGPUAdapterImpl* WGPUAdapter;
typedef struct WGPUDeviceImpl* WGPUDevice;
typedef struct WGPUQueueImpl* WGPUQueue;
typedef struct WGPUBufferImpl* WGPUBuffer;
typedef struct WGPUTextureImpl* WGPUTexture;
typedef struct WGPUTextureViewImpl* WGPUTextureView;
typedef struct WGPUSamplerImpl* WGPUSampler;
typedef struct WGPUBindGroupImpl* WGPUBindGroup;
typedef struct WGPUBindGroupLayoutImpl* WGPUBindGroupLayout;
typedef struct WGPUPipelineLayoutImpl* WGPUPipelineLayout;
typedef struct WGPUShaderModuleImpl* WGPUShaderModule;
typedef struct WGPURenderPipelineImpl* WGPURenderPipeline;
typedef struct WGPUCommandEncoderImpl* WGPUCommandEncoder;
typedef struct WGPUCommandBufferImpl* WGPUCommandBuffer;
typedef struct WGPURenderPassEncoderImpl* WGPURenderPassEncoder;
typedef struct WGPUQuerySetImpl* WGPUQuerySet;
typedef struct WGPUSurfaceImpl* WGPUSurface;

// ---- Scalars and sentinels --------------------------------------------------------------
typedef uint32_t WGPUBool;
// These flag sets are plain uint64_t typedefs, not distinct types, so nothing but the names keeps
// buffer flags apart from texture flags when they are combined with |.
typedef uint64_t WGPUBufferUsage;
typedef uint64_t WGPUTextureUsage;
typedef uint64_t WGPUShaderStage;
typedef uint64_t WGPUColorWriteMask;
typedef uint64_t WGPUMapMode;

// A WGPUStringView whose length is WGPU_STRLEN marks its data as NUL-terminated; any other length
// counts the bytes exactly.
#define WGPU_STRLEN SIZE_MAX
// As a size, WGPU_WHOLE_SIZE runs from the offset to the end of the buffer; the stroke passes bind
// their vertex and index buffers this way.
#define WGPU_WHOLE_SIZE UINT64_MAX
#define WGPU_WHOLE_MAP_SIZE SIZE_MAX
// In a WGPULimits passed as required limits, a field holding these values asks for nothing, so the
// device keeps its default for it.
#define WGPU_LIMIT_U32_UNDEFINED UINT32_MAX
#define WGPU_LIMIT_U64_UNDEFINED UINT64_MAX
// A colour attachment of a 2D texture takes WGPU_DEPTH_SLICE_UNDEFINED as its depthSlice.
#define WGPU_DEPTH_SLICE_UNDEFINED UINT32_MAX

// ---- Enums (all 32 bits) ---------------------------------------------------------------
enum WGPUFeatureName : uint32_t {
    // Each enum fixes its underlying type at 32 bits. A value the library reports that is not
    // named here still converts without loss, so a switch over such a value needs a default.
    WGPUFeatureName_Float32Filterable = 0x0000000D,
    WGPUFeatureName_Float32Blendable = 0x0000000E,
    WGPUFeatureName_ImplicitDeviceSynchronization = 0x00050004,
    WGPUFeatureName_Unorm16TextureFormats = 0x0005000C,
};
enum WGPUTextureFormat : uint32_t {
    WGPUTextureFormat_Undefined = 0x00,
    WGPUTextureFormat_RGBA8Unorm = 0x12,
    WGPUTextureFormat_RG32Float = 0x1D,
    WGPUTextureFormat_RGBA16Float = 0x22,
    WGPUTextureFormat_RGBA32Float = 0x23,
    // A pass's depth attachment and the depth-stencil state of the pipelines drawn in it must name
    // the same depth format.
    WGPUTextureFormat_Depth16Unorm = 0x27,
    WGPUTextureFormat_Depth32Float = 0x2A,
    WGPUTextureFormat_RGBA16Unorm = 0x00050002,
};
enum WGPUTextureDimension : uint32_t { WGPUTextureDimension_2D = 2 };
// In a texture binding layout, Undefined stands for 2D, the only view shape declared here.
enum WGPUTextureViewDimension : uint32_t { WGPUTextureViewDimension_Undefined = 0, WGPUTextureViewDimension_2D = 2 };
enum WGPUTextureAspect : uint32_t { WGPUTextureAspect_All = 1 };
enum WGPUTextureSampleType : uint32_t {
    WGPUTextureSampleType_BindingNotUsed = 0,
    WGPUTextureSampleType_Float = 2,
    // 32-bit float textures are bound as UnfilterableFloat unless the device has the
    // Float32Filterable feature.
    WGPUTextureSampleType_UnfilterableFloat = 3,
};
enum WGPUBufferBindingType : uint32_t {
    WGPUBufferBindingType_BindingNotUsed = 0,
    WGPUBufferBindingType_Uniform = 2,
    WGPUBufferBindingType_Storage = 3,
    WGPUBufferBindingType_ReadOnlyStorage = 4,
};
enum WGPUSamplerBindingType : uint32_t { WGPUSamplerBindingType_BindingNotUsed = 0 };
enum WGPUStorageTextureAccess : uint32_t { WGPUStorageTextureAccess_BindingNotUsed = 0 };
enum WGPUVertexFormat : uint32_t {
    WGPUVertexFormat_Float32 = 0x1C,
    WGPUVertexFormat_Float32x2 = 0x1D,
    WGPUVertexFormat_Float32x3 = 0x1E,
    WGPUVertexFormat_Uint32 = 0x20,
};
enum WGPUVertexStepMode : uint32_t { WGPUVertexStepMode_Undefined = 0, WGPUVertexStepMode_Vertex = 1 };
enum WGPUPrimitiveTopology : uint32_t { WGPUPrimitiveTopology_Undefined = 0, WGPUPrimitiveTopology_TriangleList = 4 };
// Indexed stroke draws bind their index buffer as Uint32, four bytes per index, so a draw with
// firstIndex 300 starts 1200 bytes in.
enum WGPUIndexFormat : uint32_t { WGPUIndexFormat_Undefined = 0, WGPUIndexFormat_Uint16 = 1, WGPUIndexFormat_Uint32 = 2 };
// With WGPUCullMode_Back, a triangle is front-facing when its screen winding matches frontFace. A
// matrix that mirrors space turns counter-clockwise triangles clockwise, which is why
// sphere_facing picks a culled pipeline per winding.
enum WGPUFrontFace : uint32_t { WGPUFrontFace_Undefined = 0, WGPUFrontFace_CCW = 1, WGPUFrontFace_CW = 2 };
enum WGPUCullMode : uint32_t { WGPUCullMode_Undefined = 0, WGPUCullMode_None = 1, WGPUCullMode_Front = 2, WGPUCullMode_Back = 3 };
// With the depth cleared to 0, Greater lets each later, deeper draw pass; with the depth cleared
// to 1, Less keeps the nearest. The stroke passes clear to 0 for the round and flat pens and to 1
// for the sphere.
enum WGPUCompareFunction : uint32_t {
    WGPUCompareFunction_Undefined = 0,
    WGPUCompareFunction_Less = 2,
    WGPUCompareFunction_Equal = 3,
    WGPUCompareFunction_Greater = 5,
    WGPUCompareFunction_Always = 8,
};
enum WGPUStencilOperation : uint32_t { WGPUStencilOperation_Undefined = 0 };
// depthWriteEnabled has this type. Value-initialised it reads False (0), not Undefined (2), so a
// depth state that should write must say True.
enum WGPUOptionalBool : uint32_t { WGPUOptionalBool_False = 0, WGPUOptionalBool_True = 1, WGPUOptionalBool_Undefined = 2 };
enum WGPUBlendOperation : uint32_t { WGPUBlendOperation_Undefined = 0, WGPUBlendOperation_Add = 1 };
// Undefined is 0 here too, so a value-initialised blend component names neither Zero nor One;
// every operation and factor used must be set.
enum WGPUBlendFactor : uint32_t {
    WGPUBlendFactor_Undefined = 0,
    WGPUBlendFactor_Zero = 1,
    WGPUBlendFactor_One = 2,
    WGPUBlendFactor_OneMinusSrcAlpha = 6,
};
// Both ops start at Undefined (0). The stencil ops of a depth-only attachment must stay there,
// which is why depth_attachment sets only the depth ops, while a colour or depth op left at 0 is
// rejected.
enum WGPULoadOp : uint32_t { WGPULoadOp_Undefined = 0, WGPULoadOp_Load = 1, WGPULoadOp_Clear = 2 };
enum WGPUStoreOp : uint32_t { WGPUStoreOp_Undefined = 0, WGPUStoreOp_Store = 1, WGPUStoreOp_Discard = 2 };
// The only chained record kind declared: its sType heads a WGPUShaderSourceWGSL that hangs from a
// shader module descriptor's nextInChain.
enum WGPUSType : uint32_t { WGPUSType_ShaderSourceWGSL = 0x00000002 };
// WaitAnyOnly callbacks run only inside wgpuInstanceWaitAny, and AllowProcessEvents callbacks also
// run inside wgpuInstanceProcessEvents. AllowSpontaneous callbacks may run at any time, on any
// thread.
enum WGPUCallbackMode : uint32_t {
    WGPUCallbackMode_WaitAnyOnly = 1,
    WGPUCallbackMode_AllowProcessEvents = 2,
    WGPUCallbackMode_AllowSpontaneous = 3,
};
enum WGPUPowerPreference : uint32_t {
    WGPUPowerPreference_Undefined = 0,
    WGPUPowerPreference_LowPower = 1,
    WGPUPowerPreference_HighPerformance = 2,
};
enum WGPUFeatureLevel : uint32_t { WGPUFeatureLevel_Undefined = 0, WGPUFeatureLevel_Compatibility = 1, WGPUFeatureLevel_Core = 2 };
// The backend an adapter runs on, reported in WGPUAdapterInfo or asked for in
// WGPURequestAdapterOptions, where Undefined leaves the choice to the library.
enum WGPUBackendType : uint32_t {
    WGPUBackendType_Undefined = 0,
    WGPUBackendType_Null = 1,
    WGPUBackendType_WebGPU = 2,
    WGPUBackendType_D3D11 = 3,
    WGPUBackendType_D3D12 = 4,
    WGPUBackendType_Metal = 5,
    WGPUBackendType_Vulkan = 6,
    WGPUBackendType_OpenGL = 7,
    WGPUBackendType_OpenGLES = 8,
    WGPUBackendType_Force32 = 0x7FFFFFFF,
};
enum WGPUAdapterType : uint32_t {
    WGPUAdapterType_DiscreteGPU = 1,
    WGPUAdapterType_IntegratedGPU = 2,
    WGPUAdapterType_CPU = 3,
    WGPUAdapterType_Unknown = 4,
    WGPUAdapterType_Force32 = 0x7FFFFFFF,
};
// An error scope catches only errors of its filter's kind. Scopes nest per device, and each pop
// takes the innermost scope still pushed.
enum WGPUErrorFilter : uint32_t { WGPUErrorFilter_Validation = 1, WGPUErrorFilter_OutOfMemory = 2, WGPUErrorFilter_Internal = 3 };
// A pop reports NoError (1) when its scope caught nothing, so a clean result is that value, not 0.
enum WGPUErrorType : uint32_t {
    WGPUErrorType_NoError = 1,
    WGPUErrorType_Validation = 2,
    WGPUErrorType_OutOfMemory = 3,
    WGPUErrorType_Internal = 4,
    WGPUErrorType_Unknown = 5,
    WGPUErrorType_Force32 = 0x7FFFFFFF,
};
// Neither status is 0, so results are compared with Success, as max_texture_side does.
enum WGPUStatus : uint32_t { WGPUStatus_Success = 1, WGPUStatus_Error = 2 };
// WaitAny with a timeout of 0 polls and returns TimedOut when no future is done yet; any longer
// timeout needs timedWaitAnyEnable on the instance.
enum WGPUWaitStatus : uint32_t { WGPUWaitStatus_Success = 1, WGPUWaitStatus_TimedOut = 2, WGPUWaitStatus_Error = 3 };
enum WGPURequestAdapterStatus : uint32_t {
    WGPURequestAdapterStatus_Success = 1,
    // A request still pending when its instance is released completes with CallbackCancelled, so
    // its callback must expect that status and a null handle.
    WGPURequestAdapterStatus_CallbackCancelled = 2,
    WGPURequestAdapterStatus_Unavailable = 3,
    WGPURequestAdapterStatus_Error = 4,
};
enum WGPURequestDeviceStatus : uint32_t {
    WGPURequestDeviceStatus_Success = 1,
    WGPURequestDeviceStatus_CallbackCancelled = 2,
    WGPURequestDeviceStatus_Error = 3,
};
enum WGPUPopErrorScopeStatus : uint32_t {
    WGPUPopErrorScopeStatus_Success = 1,
    WGPUPopErrorScopeStatus_CallbackCancelled = 2,
    WGPUPopErrorScopeStatus_Error = 3,
    WGPUPopErrorScopeStatus_Force32 = 0x7FFFFFFF,
};
enum WGPUMapAsyncStatus : uint32_t {
    WGPUMapAsyncStatus_Success = 1,
    WGPUMapAsyncStatus_CallbackCancelled = 2,
    WGPUMapAsyncStatus_Error = 3,
    // Aborted reports a map that an unmap or a destroy of the buffer ended before it finished.
    WGPUMapAsyncStatus_Aborted = 4,
    WGPUMapAsyncStatus_Force32 = 0x7FFFFFFF,
};
enum WGPUDeviceLostReason : uint32_t {
    WGPUDeviceLostReason_Unknown = 1,
    WGPUDeviceLostReason_Destroyed = 2,
    WGPUDeviceLostReason_CallbackCancelled = 3,
    WGPUDeviceLostReason_FailedCreation = 4,
    WGPUDeviceLostReason_Force32 = 0x7FFFFFFF,
};

// Flag bits (64-bit flag sets).
constexpr WGPUBufferUsage WGPUBufferUsage_MapRead = 0x1;
constexpr WGPUBufferUsage WGPUBufferUsage_CopyDst = 0x8;
constexpr WGPUBufferUsage WGPUBufferUsage_Index = 0x10;
constexpr WGPUBufferUsage WGPUBufferUsage_Vertex = 0x20;
constexpr WGPUBufferUsage WGPUBufferUsage_Uniform = 0x40;
constexpr WGPUBufferUsage WGPUBufferUsage_Storage = 0x80;
// The passes shown use all three texture usages: RenderAttachment for every target, TextureBinding
// where the sum and divide passes read a texture, and CopySrc for the band texture's copy into a
// read-back buffer.
constexpr WGPUTextureUsage WGPUTextureUsage_CopySrc = 0x1;
constexpr WGPUTextureUsage WGPUTextureUsage_TextureBinding = 0x4;
constexpr WGPUTextureUsage WGPUTextureUsage_RenderAttachment = 0x10;
constexpr WGPUShaderStage WGPUShaderStage_Vertex = 0x1;
constexpr WGPUShaderStage WGPUShaderStage_Fragment = 0x2;
// The four channel bits. A colour target whose writeMask is left at 0 writes no channel at all.
constexpr WGPUColorWriteMask WGPUColorWriteMask_All = 0xF;
constexpr WGPUMapMode WGPUMapMode_Read = 0x1;

// ---- Records ---------------------------------------------------------------------------
struct WGPUStringView {
    const char* data;
    size_t length;
};
// sType tells the library which record this header begins, so a chained record must start with a
// WGPUChainedStruct, as WGPUShaderSourceWGSL does.
struct WGPUChainedStruct {
    const WGPUChainedStruct* next;
    WGPUSType sType;
};
struct WGPUFuture {
    uint64_t id;
};
// The caller fills `future`; wgpuInstanceWaitAny sets `completed` on each entry whose future has
// finished.
struct WGPUFutureWaitInfo {
    WGPUFuture future;
    WGPUBool completed;
};
struct WGPUInstanceCapabilities {
    const WGPUChainedStruct* nextInChain;
    // A waiting wgpuInstanceWaitAny with a non-zero timeout is allowed only when the instance was
    // created with this flag set, and it waits on at most timedWaitAnyMaxCount futures.
    WGPUBool timedWaitAnyEnable;
    size_t timedWaitAnyMaxCount;
};
struct WGPUInstanceDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUInstanceCapabilities capabilities;
};
struct WGPURequestAdapterOptions {
    const WGPUChainedStruct* nextInChain;
    WGPUFeatureLevel featureLevel;
    WGPUPowerPreference powerPreference;
    WGPUBool forceFallbackAdapter;
    WGPUBackendType backendType;
    WGPUSurface compatibleSurface;
};

// Both userdata pointers come back to the callback exactly as they were given in its callback
// info. The message is valid only during the call.
typedef void (*WGPURequestAdapterCallback)(WGPURequestAdapterStatus status, WGPUAdapter adapter,
                                           WGPUStringView message, void* userdata1, void* userdata2);
typedef void (*WGPURequestDeviceCallback)(WGPURequestDeviceStatus status, WGPUDevice device,
                                          WGPUStringView message, void* userdata1, void* userdata2);
typedef void (*WGPUDeviceLostCallback)(const WGPUDevice* device, WGPUDeviceLostReason reason,
                                       WGPUStringView message, void* userdata1, void* userdata2);
// The uncaptured callback receives only errors that no error scope caught.
typedef void (*WGPUUncapturedErrorCallback)(const WGPUDevice* device, WGPUErrorType type,
                                            WGPUStringView message, void* userdata1, void* userdata2);
typedef void (*WGPUPopErrorScopeCallback)(WGPUPopErrorScopeStatus status, WGPUErrorType type,
                                          WGPUStringView message, void* userdata1, void* userdata2);
typedef void (*WGPUBufferMapCallback)(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1,
                                      void* userdata2);

struct WGPURequestAdapterCallbackInfo {
    const WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPURequestAdapterCallback callback;
    void* userdata1;
    void* userdata2;
};
struct WGPURequestDeviceCallbackInfo {
    const WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPURequestDeviceCallback callback;
    void* userdata1;
    void* userdata2;
};
struct WGPUDeviceLostCallbackInfo {
    const WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUDeviceLostCallback callback;
    void* userdata1;
    void* userdata2;
};
struct WGPUPopErrorScopeCallbackInfo {
    const WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUPopErrorScopeCallback callback;
    void* userdata1;
    void* userdata2;
};
// The map callback fires once the buffer's pending GPU work is done; before that, and after an
// unmap, wgpuBufferGetMappedRange gives no usable range.
struct WGPUBufferMapCallbackInfo {
    const WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUBufferMapCallback callback;
    void* userdata1;
    void* userdata2;
};
struct WGPUUncapturedErrorCallbackInfo {
    const WGPUChainedStruct* nextInChain;
    WGPUUncapturedErrorCallback callback;
    void* userdata1;
    void* userdata2;
};

// The four strings belong to the library and are released by wgpuAdapterInfoFreeMembers, so they
// are read before that call and never afterwards.
struct WGPUAdapterInfo {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView vendor;
    WGPUStringView architecture;
    WGPUStringView device;
    WGPUStringView description;
    WGPUBackendType backendType;
    WGPUAdapterType adapterType;
    uint32_t vendorID;
    uint32_t deviceID;
    uint32_t subgroupMinSize;
    uint32_t subgroupMaxSize;
};

// Filled in by wgpuDeviceGetLimits or wgpuAdapterGetLimits, with nextInChain left null; the
// static_asserts below pin its 64-bit fields at 8-byte offsets.
struct WGPULimits {
    const WGPUChainedStruct* nextInChain;
    uint32_t maxTextureDimension1D;
    uint32_t maxTextureDimension2D;
    uint32_t maxTextureDimension3D;
    uint32_t maxTextureArrayLayers;
    uint32_t maxBindGroups;
    uint32_t maxBindGroupsPlusVertexBuffers;
    uint32_t maxBindingsPerBindGroup;
    uint32_t maxDynamicUniformBuffersPerPipelineLayout;
    uint32_t maxDynamicStorageBuffersPerPipelineLayout;
    uint32_t maxSampledTexturesPerShaderStage;
    uint32_t maxSamplersPerShaderStage;
    uint32_t maxStorageBuffersPerShaderStage;
    uint32_t maxStorageTexturesPerShaderStage;
    uint32_t maxUniformBuffersPerShaderStage;
    uint64_t maxUniformBufferBindingSize;
    uint64_t maxStorageBufferBindingSize;
    uint32_t minUniformBufferOffsetAlignment;
    uint32_t minStorageBufferOffsetAlignment;
    uint32_t maxVertexBuffers;
    uint64_t maxBufferSize;
    uint32_t maxVertexAttributes;
    uint32_t maxVertexBufferArrayStride;
    uint32_t maxInterStageShaderVariables;
    uint32_t maxColorAttachments;
    uint32_t maxColorAttachmentBytesPerSample;
    uint32_t maxComputeWorkgroupStorageSize;
    uint32_t maxComputeInvocationsPerWorkgroup;
    uint32_t maxComputeWorkgroupSizeX;
    uint32_t maxComputeWorkgroupSizeY;
    uint32_t maxComputeWorkgroupSizeZ;
    uint32_t maxComputeWorkgroupsPerDimension;
    uint32_t maxImmediateSize;
};

struct WGPUQueueDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
};
// requiredFeatures points to requiredFeatureCount names. A null requiredLimits takes the defaults,
// and a feature the adapter lacks fails the device request.
struct WGPUDeviceDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t requiredFeatureCount;
    const WGPUFeatureName* requiredFeatures;
    const WGPULimits* requiredLimits;
    WGPUQueueDescriptor defaultQueue;
    WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
    WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};

// A buffer created with mappedAtCreation must have a size that is a multiple of 4.
struct WGPUBufferDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUBufferUsage usage;
    uint64_t size;
    WGPUBool mappedAtCreation;
};
struct WGPUExtent3D {
    uint32_t width;
    uint32_t height;
    uint32_t depthOrArrayLayers;
};
struct WGPUOrigin3D {
    uint32_t x;
    uint32_t y;
    uint32_t z;
};
// mipLevelCount and sampleCount must each be at least 1, so a value-initialised descriptor is
// rejected until both are set.
struct WGPUTextureDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUTextureUsage usage;
    WGPUTextureDimension dimension;
    WGPUExtent3D size;
    WGPUTextureFormat format;
    uint32_t mipLevelCount;
    uint32_t sampleCount;
    size_t viewFormatCount;
    const WGPUTextureFormat* viewFormats;
};
struct WGPUTextureViewDescriptor;

// With hasDynamicOffset, the offset is given at SetBindGroup time. The stroke passes give sample ×
// sample_offset_stride, and for a uniform binding that offset must be a multiple of
// minUniformBufferOffsetAlignment.
struct WGPUBufferBindingLayout {
    const WGPUChainedStruct* nextInChain;
    WGPUBufferBindingType type;
    WGPUBool hasDynamicOffset;
    uint64_t minBindingSize;
};
struct WGPUSamplerBindingLayout {
    const WGPUChainedStruct* nextInChain;
    WGPUSamplerBindingType type;
};
struct WGPUTextureBindingLayout {
    const WGPUChainedStruct* nextInChain;
    WGPUTextureSampleType sampleType;
    WGPUTextureViewDimension viewDimension;
    WGPUBool multisampled;
};
struct WGPUStorageTextureBindingLayout {
    const WGPUChainedStruct* nextInChain;
    WGPUStorageTextureAccess access;
    WGPUTextureFormat format;
    WGPUTextureViewDimension viewDimension;
};
// Each kind left value-initialised reads BindingNotUsed (0), so an entry becomes a binding of
// exactly the one kind whose type is set.
struct WGPUBindGroupLayoutEntry {
    const WGPUChainedStruct* nextInChain;
    uint32_t binding;
    WGPUShaderStage visibility;
    uint32_t bindingArraySize;
    WGPUBufferBindingLayout buffer;
    WGPUSamplerBindingLayout sampler;
    WGPUTextureBindingLayout texture;
    WGPUStorageTextureBindingLayout storageTexture;
};
struct WGPUBindGroupLayoutDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t entryCount;
    const WGPUBindGroupLayoutEntry* entries;
};
// Exactly one of buffer, sampler and textureView is set; offset and size apply only to a buffer.
struct WGPUBindGroupEntry {
    const WGPUChainedStruct* nextInChain;
    uint32_t binding;
    WGPUBuffer buffer;
    uint64_t offset;
    uint64_t size;
    WGPUSampler sampler;
    WGPUTextureView textureView;
};
struct WGPUBindGroupDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUBindGroupLayout layout;
    size_t entryCount;
    const WGPUBindGroupEntry* entries;
};
// An immediateSize of 0 declares no immediate data for the layout.
struct WGPUPipelineLayoutDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t bindGroupLayoutCount;
    const WGPUBindGroupLayout* bindGroupLayouts;
    uint32_t immediateSize;
};
struct WGPUShaderModuleDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
};
struct WGPUShaderSourceWGSL {
    WGPUChainedStruct chain;
    WGPUStringView code;
};

// A pipeline-overridable constant of the shader, by name.
struct WGPUConstantEntry {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView key;
    double value;
};
struct WGPUVertexAttribute {
    const WGPUChainedStruct* nextInChain;
    WGPUVertexFormat format;
    uint64_t offset;
    uint32_t shaderLocation;
};
struct WGPUVertexBufferLayout {
    const WGPUChainedStruct* nextInChain;
    WGPUVertexStepMode stepMode;
    uint64_t arrayStride;
    size_t attributeCount;
    const WGPUVertexAttribute* attributes;
};
// entryPoint names a function of the shader module; constants override the module's overridable
// values by key.
struct WGPUVertexState {
    const WGPUChainedStruct* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    size_t constantCount;
    const WGPUConstantEntry* constants;
    size_t bufferCount;
    const WGPUVertexBufferLayout* buffers;
};
// For triangle lists, stripIndexFormat stays Undefined; frontFace and cullMode together decide
// which triangles are dropped.
struct WGPUPrimitiveState {
    const WGPUChainedStruct* nextInChain;
    WGPUPrimitiveTopology topology;
    WGPUIndexFormat stripIndexFormat;
    WGPUFrontFace frontFace;
    WGPUCullMode cullMode;
    WGPUBool unclippedDepth;
};
struct WGPUStencilFaceState {
    WGPUCompareFunction compare;
    WGPUStencilOperation failOp;
    WGPUStencilOperation depthFailOp;
    WGPUStencilOperation passOp;
};
struct WGPUDepthStencilState {
    const WGPUChainedStruct* nextInChain;
    WGPUTextureFormat format;
    WGPUOptionalBool depthWriteEnabled;
    WGPUCompareFunction depthCompare;
    WGPUStencilFaceState stencilFront;
    WGPUStencilFaceState stencilBack;
    uint32_t stencilReadMask;
    uint32_t stencilWriteMask;
    int32_t depthBias;
    float depthBiasSlopeScale;
    float depthBiasClamp;
};
// Single-sampled targets take a count of 1 and a mask of all ones; a mask of 0 leaves every sample
// unwritten.
struct WGPUMultisampleState {
    const WGPUChainedStruct* nextInChain;
    uint32_t count;
    uint32_t mask;
    WGPUBool alphaToCoverageEnabled;
};
struct WGPUBlendComponent {
    WGPUBlendOperation operation;
    WGPUBlendFactor srcFactor;
    WGPUBlendFactor dstFactor;
};
struct WGPUBlendState {
    WGPUBlendComponent color;
    WGPUBlendComponent alpha;
};
// A null blend writes the fragment's value over the target; a non-null one combines the two as its
// components say.
struct WGPUColorTargetState {
    const WGPUChainedStruct* nextInChain;
    WGPUTextureFormat format;
    const WGPUBlendState* blend;
    WGPUColorWriteMask writeMask;
};
struct WGPUFragmentState {
    const WGPUChainedStruct* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    size_t constantCount;
    const WGPUConstantEntry* constants;
    size_t targetCount;
    const WGPUColorTargetState* targets;
};
struct WGPURenderPipelineDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUPipelineLayout layout;
    WGPUVertexState vertex;
    WGPUPrimitiveState primitive;
    const WGPUDepthStencilState* depthStencil;
    WGPUMultisampleState multisample;
    const WGPUFragmentState* fragment;
};

struct WGPUColor {
    double r, g, b, a;
};
// clearValue is read only when loadOp is Clear; with Load, the target keeps what earlier passes
// stored.
struct WGPURenderPassColorAttachment {
    const WGPUChainedStruct* nextInChain;
    WGPUTextureView view;
    uint32_t depthSlice;
    WGPUTextureView resolveTarget;
    WGPULoadOp loadOp;
    WGPUStoreOp storeOp;
    WGPUColor clearValue;
};
// depthClearValue (from 0 to 1) is used only with a Clear depth load; the stroke passes clear to 0
// or 1 by pen.
struct WGPURenderPassDepthStencilAttachment {
    const WGPUChainedStruct* nextInChain;
    WGPUTextureView view;
    WGPULoadOp depthLoadOp;
    WGPUStoreOp depthStoreOp;
    float depthClearValue;
    WGPUBool depthReadOnly;
    WGPULoadOp stencilLoadOp;
    WGPUStoreOp stencilStoreOp;
    uint32_t stencilClearValue;
    WGPUBool stencilReadOnly;
};
struct WGPURenderPassDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t colorAttachmentCount;
    const WGPURenderPassColorAttachment* colorAttachments;
    const WGPURenderPassDepthStencilAttachment* depthStencilAttachment;
    WGPUQuerySet occlusionQuerySet;
    const void* timestampWrites;
};
struct WGPUTexelCopyTextureInfo {
    WGPUTexture texture;
    uint32_t mipLevel;
    WGPUOrigin3D origin;
    WGPUTextureAspect aspect;
};
// For a copy from a texture into a buffer, bytesPerRow must be a multiple of 256 and hold at least
// one row of the copied width.
struct WGPUTexelCopyBufferLayout {
    uint64_t offset;
    uint32_t bytesPerRow;
    uint32_t rowsPerImage;
};
struct WGPUTexelCopyBufferInfo {
    WGPUTexelCopyBufferLayout layout;
    WGPUBuffer buffer;
};
struct WGPUCommandEncoderDescriptor;
struct WGPUCommandBufferDescriptor;

// ---- Functions --------------------------------------------------------------------------
WGPUInstance wgpuCreateInstance(const WGPUInstanceDescriptor* descriptor);
// The future this returns is passed to wgpuInstanceWaitAny, or its callback is run by
// wgpuInstanceProcessEvents, according to the callback mode.
WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance instance, const WGPURequestAdapterOptions* options,
                                      WGPURequestAdapterCallbackInfo callbackInfo);
WGPUWaitStatus wgpuInstanceWaitAny(WGPUInstance instance, size_t futureCount, WGPUFutureWaitInfo* futures,
                                   uint64_t timeoutNS);
void wgpuInstanceProcessEvents(WGPUInstance instance);
void wgpuInstanceRelease(WGPUInstance instance);

WGPUStatus wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info);
void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo info);
WGPUStatus wgpuAdapterGetLimits(WGPUAdapter adapter, WGPULimits* limits);
WGPUBool wgpuAdapterHasFeature(WGPUAdapter adapter, WGPUFeatureName feature);
WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter, const WGPUDeviceDescriptor* descriptor,
                                    WGPURequestDeviceCallbackInfo callbackInfo);
void wgpuAdapterRelease(WGPUAdapter adapter);

WGPUStatus wgpuDeviceGetLimits(WGPUDevice device, WGPULimits* limits);
WGPUBool wgpuDeviceHasFeature(WGPUDevice device, WGPUFeatureName feature);
WGPUQueue wgpuDeviceGetQueue(WGPUDevice device);
// Every push is matched by a pop on the same device. The pop's callback reports the first error
// the scope caught, or NoError.
void wgpuDevicePushErrorScope(WGPUDevice device, WGPUErrorFilter filter);
WGPUFuture wgpuDevicePopErrorScope(WGPUDevice device, WGPUPopErrorScopeCallbackInfo callbackInfo);
WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor);
WGPUTexture wgpuDeviceCreateTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor);
// An invalid object, as the device makes when it cannot allocate one; no error is raised.
WGPUBuffer wgpuDeviceCreateErrorBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor);
WGPUTexture wgpuDeviceCreateErrorTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor);
// Raises an error of `type` on the device, as if one of its calls had failed so.
void wgpuDeviceInjectError(WGPUDevice device, WGPUErrorType type, WGPUStringView message);
WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(WGPUDevice device, const WGPUBindGroupLayoutDescriptor* descriptor);
WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice device, const WGPUBindGroupDescriptor* descriptor);
WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(WGPUDevice device, const WGPUPipelineLayoutDescriptor* descriptor);
WGPUShaderModule wgpuDeviceCreateShaderModule(WGPUDevice device, const WGPUShaderModuleDescriptor* descriptor);
WGPURenderPipeline wgpuDeviceCreateRenderPipeline(WGPUDevice device, const WGPURenderPipelineDescriptor* descriptor);
WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(WGPUDevice device, const WGPUCommandEncoderDescriptor* descriptor);
void wgpuDeviceRelease(WGPUDevice device);

// A null descriptor gives the default view: the whole texture in its own format.
WGPUTextureView wgpuTextureCreateView(WGPUTexture texture, const WGPUTextureViewDescriptor* descriptor);

// Until the returned pass is ended, the command encoder accepts no other command.
WGPURenderPassEncoder wgpuCommandEncoderBeginRenderPass(WGPUCommandEncoder encoder,
                                                        const WGPURenderPassDescriptor* descriptor);
void wgpuCommandEncoderCopyTextureToBuffer(WGPUCommandEncoder encoder, const WGPUTexelCopyTextureInfo* source,
                                           const WGPUTexelCopyBufferInfo* destination, const WGPUExtent3D* copySize);
// After Finish, the encoder records nothing more; the command buffer it returns is submitted once.
WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder encoder, const WGPUCommandBufferDescriptor* descriptor);

void wgpuRenderPassEncoderSetPipeline(WGPURenderPassEncoder pass, WGPURenderPipeline pipeline);
// dynamicOffsetCount must equal the number of dynamic bindings in the group's layout, which is one
// for the stroke bind group and zero for the accumulation groups.
void wgpuRenderPassEncoderSetBindGroup(WGPURenderPassEncoder pass, uint32_t groupIndex, WGPUBindGroup group,
                                       size_t dynamicOffsetCount, const uint32_t* dynamicOffsets);
void wgpuRenderPassEncoderSetVertexBuffer(WGPURenderPassEncoder pass, uint32_t slot, WGPUBuffer buffer,
                                          uint64_t offset, uint64_t size);
void wgpuRenderPassEncoderSetIndexBuffer(WGPURenderPassEncoder pass, WGPUBuffer buffer, WGPUIndexFormat format,
                                         uint64_t offset, uint64_t size);
// firstInstance is included in the shader's instance index, which is how draw_sample hands
// `sample` to the shader with a single instance.
void wgpuRenderPassEncoderDraw(WGPURenderPassEncoder pass, uint32_t vertexCount, uint32_t instanceCount,
                               uint32_t firstVertex, uint32_t firstInstance);
// baseVertex is added to each index before it selects a vertex; the stroke passes pass 0.
void wgpuRenderPassEncoderDrawIndexed(WGPURenderPassEncoder pass, uint32_t indexCount, uint32_t instanceCount,
                                      uint32_t firstIndex, int32_t baseVertex, uint32_t firstInstance);
// The rectangle must lie inside the pass's targets; pixels outside it are neither drawn nor
// cleared by a draw.
void wgpuRenderPassEncoderSetScissorRect(WGPURenderPassEncoder pass, uint32_t x, uint32_t y, uint32_t width,
                                         uint32_t height);
// A pass must be ended before the encoder begins another pass, copies or finishes.
void wgpuRenderPassEncoderEnd(WGPURenderPassEncoder pass);

void wgpuQueueSubmit(WGPUQueue queue, size_t commandCount, const WGPUCommandBuffer* commands);
// bufferOffset and size must each be a multiple of 4.
void wgpuQueueWriteBuffer(WGPUQueue queue, WGPUBuffer buffer, uint64_t bufferOffset, const void* data, size_t size);

// offset must be a multiple of 8 and size a multiple of 4; the buffer stays unusable by the GPU
// until it is unmapped.
WGPUFuture wgpuBufferMapAsync(WGPUBuffer buffer, WGPUMapMode mode, size_t offset, size_t size,
                              WGPUBufferMapCallbackInfo callbackInfo);
void* wgpuBufferGetMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
const void* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
uint64_t wgpuBufferGetSize(WGPUBuffer buffer);
void wgpuBufferUnmap(WGPUBuffer buffer);

// Each release drops one reference; the object goes away once the library holds none.
void wgpuQueueRelease(WGPUQueue queue);
void wgpuBufferRelease(WGPUBuffer buffer);
void wgpuTextureRelease(WGPUTexture texture);
void wgpuTextureViewRelease(WGPUTextureView view);
void wgpuBindGroupRelease(WGPUBindGroup group);
void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout layout);
void wgpuPipelineLayoutRelease(WGPUPipelineLayout layout);
void wgpuShaderModuleRelease(WGPUShaderModule module);
void wgpuRenderPipelineRelease(WGPURenderPipeline pipeline);
void wgpuCommandEncoderRelease(WGPUCommandEncoder encoder);
void wgpuCommandBufferRelease(WGPUCommandBuffer buffer);
void wgpuRenderPassEncoderRelease(WGPURenderPassEncoder pass);

}  // extern "C"

// Layouts checked against the binary; a mismatch here would corrupt every call.
static_assert(sizeof(WGPUStringView) == 16);
// A 64-bit target is assumed throughout: a WGPUFutureWaitInfo is an 8-byte id plus a 4-byte flag,
// padded to 16.
static_assert(sizeof(WGPUFutureWaitInfo) == 16);
static_assert(sizeof(WGPUInstanceDescriptor) == 32);
// The options record has nextInChain at 0, featureLevel at 8, powerPreference at 12,
// forceFallbackAdapter at 16 and backendType at 20, then the surface at 24, for 32 bytes in all.
static_assert(sizeof(WGPURequestAdapterOptions) == 32 && offsetof(WGPURequestAdapterOptions, backendType) == 20);
static_assert(sizeof(WGPURequestAdapterCallbackInfo) == 40 && sizeof(WGPUBufferMapCallbackInfo) == 40);
static_assert(sizeof(WGPUUncapturedErrorCallbackInfo) == 32);
// The info record has nextInChain at 0, then four 16-byte string views from 8 to 72; backendType
// is at 72, and five more 32-bit fields end at 96.
static_assert(sizeof(WGPUAdapterInfo) == 96 && offsetof(WGPUAdapterInfo, backendType) == 72);
// In the limits record, 14 32-bit fields after nextInChain end at 64, which puts the two 64-bit
// sizes at 64 and 72. Three 32-bit fields follow at 80 to 88, then padding, so maxBufferSize lands
// at 96. Twelve more fields run from 104, the last at 148, for 152 bytes.
static_assert(sizeof(WGPULimits) == 152 && offsetof(WGPULimits, maxStorageBufferBindingSize) == 72 &&
              offsetof(WGPULimits, minUniformBufferOffsetAlignment) == 80 &&
              offsetof(WGPULimits, maxBufferSize) == 96 && offsetof(WGPULimits, maxImmediateSize) == 148);
// The device descriptor has the label from 8 to 24, a count and two pointers up to 48, and a
// 24-byte queue descriptor from 48. A 40-byte lost-callback info follows at 72, then a 32-byte
// error-callback info at 112, for 144 bytes.
static_assert(sizeof(WGPUDeviceDescriptor) == 144 && offsetof(WGPUDeviceDescriptor, defaultQueue) == 48 &&
              offsetof(WGPUDeviceDescriptor, deviceLostCallbackInfo) == 72 &&
              offsetof(WGPUDeviceDescriptor, uncapturedErrorCallbackInfo) == 112);
// The buffer descriptor has the label from 8 to 24, usage at 24, size at 32 and mappedAtCreation
// at 40, padded to 48.
static_assert(sizeof(WGPUBufferDescriptor) == 48 && offsetof(WGPUBufferDescriptor, mappedAtCreation) == 40);
// The texture descriptor has usage at 24, dimension at 32 and a 12-byte extent from 36, so format
// lands at 48. Two counts at 52 and 56 are padded to 64, then viewFormatCount and viewFormats sit
// at 64 and 72.
static_assert(sizeof(WGPUTextureDescriptor) == 80 && offsetof(WGPUTextureDescriptor, format) == 48 &&
              offsetof(WGPUTextureDescriptor, viewFormats) == 72);
// In the layout entry, binding at 8 is padded so that visibility sits at 16 and bindingArraySize
// at 24. The four kinds follow as 24, 16, 24 and 24 bytes from 32, 56, 72 and 96.
static_assert(sizeof(WGPUBindGroupLayoutEntry) == 120 && offsetof(WGPUBindGroupLayoutEntry, bindingArraySize) == 24 &&
              offsetof(WGPUBindGroupLayoutEntry, buffer) == 32 && offsetof(WGPUBindGroupLayoutEntry, sampler) == 56 &&
              offsetof(WGPUBindGroupLayoutEntry, texture) == 72 &&
              offsetof(WGPUBindGroupLayoutEntry, storageTexture) == 96);
static_assert(sizeof(WGPUBindGroupLayoutDescriptor) == 40);
// In the bind group entry, binding at 8 is padded; buffer, offset, size, sampler and textureView
// then take 8 bytes each from 16 to 56.
static_assert(sizeof(WGPUBindGroupEntry) == 56 && offsetof(WGPUBindGroupEntry, textureView) == 48);
static_assert(sizeof(WGPUBindGroupDescriptor) == 48);
// In the pipeline layout descriptor, the label, count and pointer end at 40; immediateSize sits at
// 40, padded to 48.
static_assert(sizeof(WGPUPipelineLayoutDescriptor) == 48 && offsetof(WGPUPipelineLayoutDescriptor, immediateSize) == 40);
static_assert(sizeof(WGPUShaderModuleDescriptor) == 24 && sizeof(WGPUShaderSourceWGSL) == 32);
// The constant entry has a 16-byte key from 8, so the double value falls at 24.
static_assert(sizeof(WGPUConstantEntry) == 32 && offsetof(WGPUConstantEntry, value) == 24);
// The vertex attribute has format at 8, padded so that offset sits at 16, then shaderLocation at
// 24, padded to 32.
static_assert(sizeof(WGPUVertexAttribute) == 32 && offsetof(WGPUVertexAttribute, shaderLocation) == 24);
static_assert(sizeof(WGPUVertexBufferLayout) == 40);
static_assert(sizeof(WGPUVertexState) == 64 && sizeof(WGPUFragmentState) == 64);
static_assert(sizeof(WGPUPrimitiveState) == 32);
// The depth-stencil state has format, write flag and compare at 8 to 20, two 16-byte stencil faces
// from 20 to 52, and the two masks, so depthBias sits at 60 and the two floats end at 72.
static_assert(sizeof(WGPUDepthStencilState) == 72 && offsetof(WGPUDepthStencilState, depthBias) == 60);
static_assert(sizeof(WGPUMultisampleState) == 24);
static_assert(sizeof(WGPUBlendState) == 24 && sizeof(WGPUColorTargetState) == 32);
// The pipeline descriptor has layout at 24 and a 64-byte vertex state from 32, putting primitive
// (32 bytes) at 96. The depthStencil pointer sits at 128, the multisample state (24 bytes) at 136
// and the fragment pointer at 160.
static_assert(sizeof(WGPURenderPipelineDescriptor) == 168 && offsetof(WGPURenderPipelineDescriptor, primitive) == 96 &&
              offsetof(WGPURenderPipelineDescriptor, multisample) == 136 &&
              offsetof(WGPURenderPipelineDescriptor, fragment) == 160);
// The colour attachment has view at 8 and depthSlice at 16, padded; resolveTarget is at 24 and the
// two ops at 32 and 36, so the four-double clear colour sits at 40.
static_assert(sizeof(WGPURenderPassColorAttachment) == 72 && offsetof(WGPURenderPassColorAttachment, clearValue) == 40);
// The depth attachment has view at 8; eight 4-byte fields then run from 16 (depthLoadOp) to 44
// (stencilReadOnly), for 48 bytes.
static_assert(sizeof(WGPURenderPassDepthStencilAttachment) == 48 &&
              offsetof(WGPURenderPassDepthStencilAttachment, stencilReadOnly) == 44);
static_assert(sizeof(WGPURenderPassDescriptor) == 64);
// The copy source has texture at 0, mipLevel at 8 and a 12-byte origin from 12 to 24, so aspect
// sits at 24, padded to 32.
static_assert(sizeof(WGPUTexelCopyTextureInfo) == 32 && offsetof(WGPUTexelCopyTextureInfo, aspect) == 24);
// The copy layout is an 8-byte offset and two 4-byte fields, 16 bytes; the buffer handle after it
// makes 24.
static_assert(sizeof(WGPUTexelCopyBufferLayout) == 16 && sizeof(WGPUTexelCopyBufferInfo) == 24);
