/*
 * Records the two kinds of full-target pass that follow the strokes, along with the read-back of
 * their result. accumulation_pass draws one three-vertex triangle with a pipeline that reads a
 * texture through bind group 1. It adds a stroke texture into the sum, or divides the sum into a
 * band. record_read_back_bands cuts the strokes' rows into bands as tall as the band texture. Each
 * band gets its own command buffer: a divide pass into the band texture, then a copy of the
 * strokes' columns into a read-back buffer.
 */
#include "sum_and_divide_passes.hpp"

#include <algorithm>
#include <utility>

#include "pass_encoding.hpp"

namespace renderer {

void accumulation_pass(WGPUCommandEncoder encoder, const char* label, WGPUTextureView target, WGPULoadOp load,
                       const PixelRect& scissor, WGPURenderPipeline pipeline, WGPUBindGroup empty_bind_group,
                       WGPUBindGroup bind_group, WGPURenderPipeline clear_pipeline) {
    // The pass has no depth attachment, so `pipeline` and `clear_pipeline` must be built without a
    // depth-stencil state.
    RenderPassEncoder pass = begin_pass(encoder, label, color_attachment(target, load), nullptr);
    set_scissor(pass.get(), scissor);
    // Clearing with a pipeline inside the scissor, rather than with a Clear load, leaves the
    // target outside the bounds as it was loaded.
    if (clear_pipeline) clear_scissor(pass.get(), clear_pipeline);
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline);
    // Every group in the pipeline's layout must be bound before the draw, so group 0 takes the
    // empty group and the texture's group goes in 1.
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, empty_bind_group, 0, nullptr);
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, bind_group, 0, nullptr);
    wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(pass.get());
}

std::vector<ReadBackBand> record_read_back_bands(WGPUDevice device, const WGPUContext& context, FrameResources& r,
                                                 const PixelRect& bounds, uint64_t row_stride,
                                                 uint64_t uniform_alignment) {
    std::vector<ReadBackBand> bands;
    const FrameTextures& t = r.textures;
    if (bounds.empty()) return bands;
    // For example, rows 10 to 300 with band_rows 128 give the bands [10,138), [138,266) and
    // [266,300).
    for (uint32_t y0 = bounds.y0; y0 < bounds.y1; y0 += t.band_rows) {
        ReadBackBand band;
        band.y0 = y0;
        band.y1 = std::min(bounds.y1, y0 + t.band_rows);
        // Bands take the read-back buffers in turn: with two buffers, bands 0, 1 and 2 use buffers
        // 0, 1 and 0.
        band.buffer = bands.size() % READ_BACK_BUFFERS;
        // Offset 0 holds the uniforms the sum pass reads (record_stroke_passes binds them there),
        // so band k reads at (k + 1) × uniform_alignment.
        const uint64_t uniforms_offset = (bands.size() + 1) * uniform_alignment;
        BindGroup divide_bind_group = create_bind_group(
            device, "divide_bind_group", context.accumulation_bind_group_layout.get(),
            {buffer_binding(0, r.accumulation_uniforms.get(), uniforms_offset, sizeof(AccumulationUniforms)),
             texture_binding(1, t.sum_view())});
        CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(device, nullptr));
        const uint32_t rows = band.y1 - band.y0;
        // The divide pass writes every pixel of the columns the strokes reach and only those
        // are copied: what the band texture held before is never read, so it is not cleared.
        accumulation_pass(encoder.get(), "divide_pass", t.band.view.get(), WGPULoadOp_Load,
                          {bounds.x0, 0, bounds.x1, rows}, context.divide_render_pipelines[t.format_index].get(),
                          context.empty_bind_group.get(), divide_bind_group.get());
        WGPUTexelCopyTextureInfo copy_source{};
        copy_source.texture = t.band.texture.get();
        copy_source.origin = {bounds.x0, 0, 0};
        copy_source.aspect = WGPUTextureAspect_All;
        WGPUTexelCopyBufferInfo copy_destination{};
        // bytesPerRow is row_stride, which the library requires to be a multiple of 256; each
        // buffer row then starts with pixel x0.
        copy_destination.layout = {0, static_cast<uint32_t>(row_stride), rows};
        copy_destination.buffer = r.out_buffers[band.buffer].get();
        const WGPUExtent3D copy_size{bounds.x1 - bounds.x0, rows, 1};
        wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &copy_source, &copy_destination, &copy_size);
        // Each band is finished on its own, so it can be submitted and its buffer mapped apart
        // from the others.
        band.commands.reset(wgpuCommandEncoderFinish(encoder.get(), nullptr));
        bands.push_back(std::move(band));
    }
    return bands;
}

}  // namespace renderer
