/*
 * Checks that a default context builds every pipeline, bind group and texture format on the
 * device, that a broken shader or a missing adapter leaves a context that is not ok but still
 * destroys cleanly, that the device-memory check asks or refuses as described, and that the
 * logging helpers format prefixes, adapter info and enum names as expected. Tests that inspect the
 * error log open a ScopedTempHome before building a context, and read the log only after the
 * context's scope ends, so what destruction writes is included.
 */
#include "wgpu_context.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "device_memory.hpp"
#include "platform.hpp"
#include "test_env.hpp"

namespace renderer {
namespace {

TEST(WGPUContext, BuildsEverythingOnThisDevice) {
    ScopedTempHome home;
    {
        // Built in its own scope so that the log read afterwards also holds anything the context
        // writes while it is destroyed.
        WGPUContext context;
        ASSERT_TRUE(context.ok) << read_error_log();
        EXPECT_NE(context.device_name, "GPU unavailable");
        EXPECT_FALSE(context.device_name.empty());
        // Nothing has rendered yet, so the count is zero; create_log_prefix turns that into
        // "before first render".
        EXPECT_EQ(context.render_count.load(), 0u);
        // The device keeps the default 256-byte uniform offset alignment.
        EXPECT_EQ(context.sample_offset_stride, 256u);
        // 4096 bytes at the 256-byte stride leave room for 4096 / 256 = 16 offset slots.
        EXPECT_EQ(wgpuBufferGetSize(context.sample_offsets_buffer.get()), 4096u);
        // Every pipeline of every pen and family, including both culled sphere sets, must exist.
        for (const renderer::PenPipelines& pens : context.pens) {
            for (const auto* pipelines : {&pens.circle_stroke, &pens.line_stroke, &pens.sphere_stroke,
                                          &pens.sphere_culled[0], &pens.sphere_culled[1], &pens.circle_accumulate,
                                          &pens.line_accumulate}) {
                for (const auto& p : *pipelines) EXPECT_TRUE(p);
            }
        }
        for (const auto& p : context.sum_render_pipelines) EXPECT_TRUE(p);
        for (const auto& p : context.divide_render_pipelines) EXPECT_TRUE(p);
        EXPECT_TRUE(context.empty_bind_group && context.stroke_bind_group_layout &&
                    context.accumulation_bind_group_layout);
        // Blended targets are either the preferred format or 32-bit float standing in for it.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(context.STROKE_TEXTURE_FORMATS[i] == PREFERRED_STROKE_TEXTURE_FORMATS[i] ||
                        context.STROKE_TEXTURE_FORMATS[i] == WGPUTextureFormat_RGBA32Float);
        }
        // The 8-bit target never falls back to float: it is always RGBA8Unorm.
        EXPECT_EQ(context.STROKE_TEXTURE_FORMATS[0], WGPUTextureFormat_RGBA8Unorm);
        // Without 16-bit normalized blending, the 8-bit sum is packed into as many bytes.
        if (context.STROKE_TEXTURE_FORMATS[1] == WGPUTextureFormat_RGBA16Unorm) {
            EXPECT_EQ(context.SUM_TEXTURE_FORMATS[0], WGPUTextureFormat_RGBA16Unorm);
        } else {
            EXPECT_EQ(context.SUM_TEXTURE_FORMATS[0], PACKED_SUM_TEXTURE_FORMAT);
        }
    }
    const std::string log = read_error_log();
    // Adapter info is logged exactly once, under the pre-render prefix, and names Vulkan as the
    // backend.
    EXPECT_EQ(count_of(log, "wgpu-context(before first render): Adapter Info:\n  Vendor:       "), 1) << log;
    EXPECT_NE(log.find("  Backend Type: Vulkan\n"), std::string::npos) << log;
    // Our own release of the device at shutdown is not logged as a loss.
    EXPECT_EQ(count_of(log, "device lost"), 0) << log;
    EXPECT_EQ(count_of(log, "pop error scope"), 0) << log;
}

TEST(WGPUContext, BrokenShaderLeavesContextUnusableButComplete) {
    ScopedTempHome home;
    {
        // Malformed WGSL: the device and its name are still set and only ok is false; exactly one
        // validation error from the popped scope is logged.
        WGPUContext context("@vertex fn vs_circle_stroke( -> {");
        EXPECT_FALSE(context.ok);
        EXPECT_TRUE(context.device);
        EXPECT_NE(context.device_name, "GPU unavailable");
    }
    const std::string log = read_error_log();
    EXPECT_EQ(count_of(log, "wgpu-context(before first render): pop error scope: status=Success, type=Validation, "
                            "message="),
              1)
        << log;
}

TEST(WGPUContext, NoAdapterLeavesContextUnusable) {
    // The Vulkan loader reads the driver list once per process: try it in a fresh child
    // (re-executed, since the library may already run threads in this process).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Pointing both Vulkan driver-list variables at a missing file leaves the loader with no
    // driver, so the adapter request fails; the child exits 0 only if the context is unusable and
    // the failure is logged.
    EXPECT_EXIT(
        {
            ScopedTempHome home;
            ::setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
            ::setenv("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
            bool as_expected;
            {
                WGPUContext context;
                as_expected = !context.ok && !context.device && context.device_name == "GPU unavailable";
            }
            const std::string log = read_error_log();
            as_expected = as_expected &&
                          log.find("wgpu-context(before first render): failed to request adapter") != std::string::npos;
            std::exit(as_expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The CPU driver's adapter: before the device is asked for, the process is asked whether it can
// map what opening it takes, and where it cannot the device is not asked for but refused in
// words. Simulated here: the answer to the question is the test's.
TEST(WGPUContext, TheDeviceIsAskedForOnlyWhereTheProcessCanMapIt) {
    WGPUInstanceDescriptor descriptor{};
    Instance instance(wgpuCreateInstance(&descriptor));
    ASSERT_TRUE(instance);
    WGPURequestAdapterOptions options{};
    options.backendType = WGPUBackendType_Vulkan;
    WGPUAdapter adapter = nullptr;
    WGPURequestAdapterCallbackInfo callback{};
    // The test relies on the callback having stored the adapter through userdata1 by the time the
    // request returns, since it checks the adapter straight after.
    callback.mode = WGPUCallbackMode_AllowSpontaneous;
    callback.callback = [](WGPURequestAdapterStatus, WGPUAdapter a, WGPUStringView, void* into, void*) {
        *static_cast<WGPUAdapter*>(into) = a;
    };
    callback.userdata1 = &adapter;
    wgpuInstanceRequestAdapter(instance.get(), &options, callback);
    ASSERT_NE(adapter, nullptr);
    Adapter owned(adapter);
    uint64_t asked = 0;
    // A process that can map any amount draws no refusal, and the bytes asked about are what
    // cpu_device_bytes gives for the driver's thread count.
    const auto can = [&](uint64_t bytes) {
        asked = bytes;
        return true;
    };
    EXPECT_FALSE(device_memory_refusal(adapter, can));
    EXPECT_EQ(asked, cpu_device_bytes(cpu_driver_threads()));
    // A 700 MB cap less the 300 MB in its second field gives the 400 MB the refusal text names.
    const auto capped = [] {
        return std::optional<AddressSpaceCap>(AddressSpaceCap{uint64_t{700} << 20, uint64_t{300} << 20});
    };
    // With the mapping question answered no, the check returns a refusal in words instead of
    // asking for the device.
    const std::optional<std::string> refusal = device_memory_refusal(adapter, [](uint64_t) { return false; }, capped);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("the address-space limit (RLIMIT_AS) of 700 MB leaves the process 400 MB"),
              std::string::npos)
        << *refusal;
}

TEST(WGPUContext, LogPrefixNamesTheLastRender) {
    ScopedTempHome home;
    WGPUContext context;
    // The prefix names the last render as render_count minus one: a count of 3 reads id=2.
    EXPECT_EQ(create_log_prefix(context), "wgpu-context(before first render): ");
    context.render_count = 3;
    EXPECT_EQ(create_log_prefix(context), "wgpu-context(id=2): ");
}

TEST(WGPUContext, PopErrorScopeCallbackLogsOnlyErrors) {
    ScopedTempHome home;
    WGPUContext context;
    const size_t before = read_error_log().size();
    // Starting true shows that a successful pop clears the flag, and the unchanged log size shows
    // it writes nothing.
    bool had_error = true;
    pop_error_scope_callback(WGPUPopErrorScopeStatus_Success, WGPUErrorType_NoError, {nullptr, 0}, &context,
                             &had_error);
    EXPECT_FALSE(had_error);
    EXPECT_EQ(read_error_log().size(), before);
    // A failed pop sets the flag and logs the message; the Error status is printed under the name
    // EmptyStack.
    pop_error_scope_callback(WGPUPopErrorScopeStatus_Error, WGPUErrorType_OutOfMemory, {"boom", 4}, &context,
                             &had_error);
    EXPECT_TRUE(had_error);
    EXPECT_NE(read_error_log().find("wgpu-context(before first render): pop error scope: status=EmptyStack, "
                              "type=OutOfMemory, message=boom"),
              std::string::npos);
}

TEST(WGPUContext, AdapterInfoText) {
    WGPUAdapterInfo info{};
    // A string view prints only its given length, so 4 bytes of this text print as "mesa".
    info.vendor = {"mesa-and-more", 4};   // not NUL-terminated where it ends
    // Length 0 prints as <empty>, while null data with a nonzero length prints nothing at all.
    info.architecture = {"", 0};          // length 0
    // WGPU_STRLEN reads the text up to its NUL.
    info.device = {"llvmpipe", WGPU_STRLEN};
    info.description = {nullptr, 7};      // no text at all
    info.backendType = WGPUBackendType_Vulkan;
    info.adapterType = WGPUAdapterType_CPU;
    // IDs print in decimal: 0x10005 is 65541, and the largest 32-bit value prints unsigned.
    info.vendorID = 0x10005;
    info.deviceID = 4294967295u;
    EXPECT_EQ(to_string(info, "  "),
              "  Vendor:       mesa\n"
              "  Architecture: <empty>\n"
              "  Device:       llvmpipe\n"
              "  Description:  \n"
              "  Backend Type: Vulkan\n"
              "  Adapter Type: CPU\n"
              "  Vendor ID:    65541\n"
              "  Device ID:    4294967295\n");
}

TEST(WGPUContext, NameTables) {
    struct Case {
        std::string_view (*name)(uint32_t);
        uint32_t value;
        const char* expected;
    };
    // Values a table does not name, such as backend 9, adapter 0 or error type 1, give "<error>",
    // while 0x7FFFFFFF still names Force32.
    const Case cases[] = {
        {backend_type_name, 0, "Undefined"},          {backend_type_name, 8, "OpenGLES"},
        {backend_type_name, 9, "<error>"},            {backend_type_name, 0x7FFFFFFF, "Force32"},
        {adapter_type_name, 1, "Discrete GPU"},       {adapter_type_name, 0, "<error>"},
        {device_lost_reason_name, 3, "InstanceDropped"}, {device_lost_reason_name, 4, "FailedCreation"},
        {uncaptured_error_type_name, 1, "No Error"},  {uncaptured_error_type_name, 3, "Out Of memory"},
        {pop_error_scope_status_name, 3, "EmptyStack"}, {pop_error_scope_status_name, 0, "<error>"},
        {error_type_name, 1, "<error>"},              {error_type_name, 3, "OutOfMemory"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace renderer
