/*
 * Small builders for WebGPU bind groups and render passes. Each entry, attachment and descriptor
 * starts zero-initialised, so the fields left unset keep WebGPU's defaults. create_bind_group and
 * begin_pass wrap the created handles in BindGroup and RenderPassEncoder. The scissor helpers
 * limit a pass to a rectangle and draw the clear pipeline within it.
 */
#include "pass_encoding.hpp"

namespace renderer {

WGPUBindGroupEntry buffer_binding(uint32_t binding, WGPUBuffer buffer, uint64_t offset,
                                  uint64_t size) {
    WGPUBindGroupEntry entry{};
    entry.binding = binding;
    entry.buffer = buffer;
    entry.offset = offset;
    entry.size = size;
    return entry;
}

WGPUBindGroupEntry texture_binding(uint32_t binding, WGPUTextureView view) {
    WGPUBindGroupEntry entry{};
    entry.binding = binding;
    entry.textureView = view;
    return entry;
}

BindGroup create_bind_group(WGPUDevice device, const char* label, WGPUBindGroupLayout layout,
                            const std::vector<WGPUBindGroupEntry>& entries) {
    WGPUBindGroupDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.layout = layout;
    descriptor.entryCount = entries.size();
    descriptor.entries = entries.data();
    return BindGroup(wgpuDeviceCreateBindGroup(device, &descriptor));
}

WGPURenderPassColorAttachment color_attachment(WGPUTextureView view, WGPULoadOp load) {
    WGPURenderPassColorAttachment attachment{};
    attachment.view = view;
    // The depth slice stays undefined, as WebGPU requires for any view that is not of a 3D
    // texture.
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    attachment.loadOp = load;
    // The attachment is always stored, so a later pass that loads it carries on from this one;
    // clearValue matters only when load is Clear.
    attachment.storeOp = WGPUStoreOp_Store;
    attachment.clearValue = {0.0, 0.0, 0.0, 0.0};
    return attachment;
}

RenderPassEncoder begin_pass(WGPUCommandEncoder encoder, const char* label,
                             const WGPURenderPassColorAttachment& color,
                             const WGPURenderPassDepthStencilAttachment* depth) {
    WGPURenderPassDescriptor descriptor{};
    descriptor.label = string_view(label);
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &color;
    descriptor.depthStencilAttachment = depth;
    return RenderPassEncoder(wgpuCommandEncoderBeginRenderPass(encoder, &descriptor));
}

void set_scissor(WGPURenderPassEncoder pass, const PixelRect& r) {
    // The rectangle is half-open: x0 = 10 and x1 = 30 give a width of 20.
    wgpuRenderPassEncoderSetScissorRect(pass, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

void clear_scissor(WGPURenderPassEncoder pass, WGPURenderPipeline clear_pipeline, uint32_t far) {
    wgpuRenderPassEncoderSetPipeline(pass, clear_pipeline);
    // Three vertices, one instance; far goes in as the first instance index, and the scissor set
    // before this call bounds what the draw touches.
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, far);
}

}  // namespace renderer
