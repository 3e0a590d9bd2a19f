#include "stroke_passes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "pass_budget.hpp"
#include "pass_encoding.hpp"
#include "sum_and_divide_passes.hpp"

namespace renderer {

namespace {

// Which way a path-to-screen matrix turns triangles wound outwards on screen: counter-clockwise
// (0) where it keeps the handedness of path space, clockwise (1) where it mirrors it. None
// where the determinant is too small for its sign to survive rounding the matrix to single
// precision, which moves it by at most a few units in the last place of the permanent of
// the matrix's magnitudes: such a matrix flattens space, and no side of it is the back.
std::optional<int> sphere_facing(const glm::dmat4& m) {
    double permanent = 0.0;
    int p[4] = {0, 1, 2, 3};
    do {
        permanent += std::abs(m[0][p[0]] * m[1][p[1]] * m[2][p[2]] * m[3][p[3]]);
    } while (std::next_permutation(p, p + 4));
    const double det = glm::determinant(m);
    if (!(std::abs(det) > 1e-6 * permanent)) return std::nullopt;
    return det > 0.0 ? 0 : 1;
}

// Back faces are culled only where the output cannot show it. Where a back face meets the
// front face before it at a silhouette, their depths are equal to within the rasteriser's
// rounding and the frame drawn from both sides shows whichever rounds nearer: at 8 bits
// that never reaches a pixel's value, at 16 and 32 bits it does, by a few steps.
bool culls_back_faces(int format_index) { return format_index == format_index_of(8); }

// The sphere pen's draws in index order, with the pipeline of each: the culled ranges cull
// back faces (where the matrix tells which those are and the depth allows), the rest is
// drawn from both sides. Culling changes no pixel where it is done (culls_back_faces), so
// ranges past the bound on draws are all drawn from both sides in one draw.
void sphere_draws(const PenPipelines& pens, const GpuGeometry& geometry, const glm::dmat4& path_to_screen,
                  int format_index, std::vector<DrawRange>& ranges, std::vector<WGPURenderPipeline>& pipelines) {
    const WGPURenderPipeline both_sides = pens.sphere_stroke[format_index].get();
    const std::optional<int> facing =
        culls_back_faces(format_index) ? sphere_facing(path_to_screen) : std::nullopt;
    const WGPURenderPipeline culled = facing ? pens.sphere_culled[*facing][format_index].get() : both_sides;
    const uint64_t count = geometry.index_count / 3 * 3;
    uint64_t next = 0;
    auto add = [&](uint64_t first, uint64_t end, WGPURenderPipeline pipeline) {
        end = std::min(end, count);
        if (first >= end) return;
        if (!pipelines.empty() && pipelines.back() == pipeline && ranges.back().first + ranges.back().count == first) {
            ranges.back().count += static_cast<uint32_t>(end - first);
            return;
        }
        ranges.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(end - first)});
        pipelines.push_back(pipeline);
    };
    for (const IndexRange& range : geometry.culled_ranges) {
        // Ranges out of order or not whole triangles are drawn from both sides.
        if (range.first < next || range.first % 3 || range.end % 3) continue;
        add(next, range.first, both_sides);
        add(range.first, range.end, culled);
        next = std::max(next, std::min(range.end, count));
    }
    add(next, count, both_sides);
    if (ranges.size() > kMostDrawsPerSample) {
        ranges.assign(1, {0, static_cast<uint32_t>(count)});
        pipelines.assign(1, both_sides);
    }
}

WGPURenderPassDepthStencilAttachment depth_attachment(WGPUTextureView view, WGPULoadOp load, float clear_value) {
    WGPURenderPassDepthStencilAttachment depth{};
    depth.view = view;
    depth.depthLoadOp = load;
    depth.depthStoreOp = WGPUStoreOp_Store;
    depth.depthClearValue = clear_value;
    return depth;
}

// What every stroke pass of a frame draws.
struct StrokeDraw {
    WGPURenderPipeline pipeline = nullptr;
    WGPUBindGroup bind_group = nullptr;
    uint32_t sample_offset_stride = 0;
    bool indexed = false;
    WGPUBuffer vertex_buffer = nullptr;
    WGPUBuffer index_buffer = nullptr;
    const std::vector<DrawRange>* ranges = nullptr;
    // The pipeline of each range, where the ranges differ in it; else `pipeline` for all.
    const std::vector<WGPURenderPipeline>* range_pipelines = nullptr;
};

// One pass's share of a sample's draws, in their order, with the pipeline of each range.
struct PassDraws {
    std::vector<DrawRange> ranges;
    std::vector<WGPURenderPipeline> pipelines;
};

// The draws of one sample in shares of at most `most_triangles` triangles, each to be drawn in
// a pass of its own (pass_budget.hpp); one share when they fit one pass.
std::vector<PassDraws> pass_shares(const StrokeDraw& draw, uint64_t most_triangles) {
    std::vector<PassDraws> shares(1);
    const uint64_t most = 3 * std::max<uint64_t>(most_triangles, 1);
    uint64_t in_share = 0;
    for (size_t i = 0; i < draw.ranges->size(); ++i) {
        DrawRange range = (*draw.ranges)[i];
        const WGPURenderPipeline pipeline = draw.range_pipelines ? (*draw.range_pipelines)[i] : draw.pipeline;
        while (range.count > 0) {
            if (in_share >= most) {
                shares.emplace_back();
                in_share = 0;
            }
            // Whole triangles to a share; what is left of a range that is not goes whole.
            uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(range.count, most - in_share) / 3 * 3);
            if (count == 0) count = range.count;
            shares.back().ranges.push_back({range.first, count});
            shares.back().pipelines.push_back(pipeline);
            range.first += count;
            range.count -= count;
            in_share += count;
        }
    }
    return shares;
}

uint64_t draws_in(const std::vector<PassDraws>& shares) {
    uint64_t draws = 0;
    for (const PassDraws& share : shares) draws += share.ranges.size();
    return draws;
}

// Draws a share of the ranges for `sample`; the instance index carries it to the shader.
void draw_sample(WGPURenderPassEncoder pass, const StrokeDraw& draw, const PassDraws& share, uint32_t sample) {
    const uint32_t dynamic_offset = sample * draw.sample_offset_stride;
    wgpuRenderPassEncoderSetBindGroup(pass, 0, draw.bind_group, 1, &dynamic_offset);
    for (const DrawRange& range : share.ranges) {
        if (draw.indexed) {
            wgpuRenderPassEncoderDrawIndexed(pass, range.count, 1, range.first, 0, sample);
        } else {
            wgpuRenderPassEncoderDraw(pass, range.count, 1, range.first, sample);
        }
    }
}

void bind_geometry(WGPURenderPassEncoder pass, const StrokeDraw& draw) {
    wgpuRenderPassEncoderSetPipeline(pass, draw.pipeline);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, draw.vertex_buffer, 0, WGPU_WHOLE_SIZE);
    if (draw.indexed) {
        wgpuRenderPassEncoderSetIndexBuffer(pass, draw.index_buffer, WGPUIndexFormat_Uint32, 0, WGPU_WHOLE_SIZE);
    }
}

// Sixteen stroke passes into the stroke texture, each cleared, drawn and added into the sum;
// with `clear_bounds`, only the scissored part of each texture is cleared. A sample of more
// triangles than a pass draws is drawn in several, each loading what the one before stored.
void record_per_sample_passes(WGPUCommandEncoder encoder, const WGPUContext& context, const FrameTextures& t,
                              const StrokeDraw& draw, const std::vector<PassDraws>& shares, bool sphere,
                              const PixelRect& scissor, WGPUBindGroup sum_bind_group, bool clear_bounds) {
    const int sum_index = sum_index_of_format(t.format_index);
    const WGPURenderPipeline sum_pipeline = context.sum_render_pipelines[sum_index].get();
    const WGPULoadOp clear = clear_bounds ? WGPULoadOp_Load : WGPULoadOp_Clear;
    for (uint32_t sample = 0; sample < SAMPLE_COUNT; ++sample) {
        for (size_t k = 0; k < shares.size(); ++k) {
            const PassDraws& share = shares[k];
            const WGPULoadOp load = k == 0 ? clear : WGPULoadOp_Load;
            // Round and flat pens pass greater depths (later paths); the sphere keeps the nearest.
            const WGPURenderPassDepthStencilAttachment depth =
                depth_attachment(t.depth.view.get(), load, sphere ? 1.0f : 0.0f);
            RenderPassEncoder pass =
                begin_pass(encoder, "stroke_pass", color_attachment(t.color.view.get(), load), &depth);
            set_scissor(pass.get(), scissor);
            if (k == 0 && clear_bounds) {
                clear_scissor(pass.get(), context.stroke_clear_render_pipelines[t.format_index].get(), sphere ? 1 : 0);
            }
            bind_geometry(pass.get(), draw);
            // One instance: the per-sample pipelines take their depth from the drawing order.
            const uint32_t dynamic_offset = sample * draw.sample_offset_stride;
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, draw.bind_group, 1, &dynamic_offset);
            WGPURenderPipeline bound = draw.pipeline;
            for (size_t i = 0; i < share.ranges.size(); ++i) {
                const DrawRange& range = share.ranges[i];
                if (share.pipelines[i] != bound) {
                    bound = share.pipelines[i];
                    wgpuRenderPassEncoderSetPipeline(pass.get(), bound);
                }
                if (draw.indexed) {
                    wgpuRenderPassEncoderDrawIndexed(pass.get(), range.count, 1, range.first, 0, 0);
                } else {
                    wgpuRenderPassEncoderDraw(pass.get(), range.count, 1, range.first, 0);
                }
            }
            wgpuRenderPassEncoderEnd(pass.get());
        }
        accumulation_pass(encoder, "sum_pass", t.sum.view.get(), sample == 0 ? clear : WGPULoadOp_Load, scissor,
                          sum_pipeline, context.empty_bind_group.get(), sum_bind_group,
                          sample == 0 && clear_bounds ? context.sum_clear_render_pipelines[sum_index].get() : nullptr);
    }
}

// The sixteen samples added straight into the accumulation target, each at its own depth so
// that the depth buffer is cleared once; with `clear_bounds`, only its scissored part. Up to
// four samples share a pass, as many as keep it within the triangles a pass draws; a sample of
// more is drawn in several passes, one after the other.
void record_accumulated_passes(WGPUCommandEncoder encoder, const WGPUContext& context, const FrameTextures& t,
                               const StrokeDraw& draw, const std::vector<PassDraws>& shares, uint64_t held_triangles,
                               uint64_t pass_triangles, const PixelRect& scissor, bool clear_bounds) {
    const uint64_t triangles = std::max<uint64_t>(held_triangles, 1);
    const uint32_t samples_per_pass =
        shares.size() > 1
            ? 1
            : static_cast<uint32_t>(std::clamp<uint64_t>(pass_triangles / triangles, 1, kMostSamplesPerPass));
    bool first_pass = true;
    for (uint32_t first = 0; first < SAMPLE_COUNT; first += samples_per_pass) {
        for (const PassDraws& share : shares) {
            const WGPULoadOp load = first_pass && !clear_bounds ? WGPULoadOp_Clear : WGPULoadOp_Load;
            const WGPURenderPassDepthStencilAttachment depth = depth_attachment(t.depth.view.get(), load, 0.0f);
            RenderPassEncoder pass =
                begin_pass(encoder, "accumulate_pass", color_attachment(t.color.view.get(), load), &depth);
            set_scissor(pass.get(), scissor);
            if (first_pass && clear_bounds) {
                clear_scissor(pass.get(),
                              context.accumulate_clear_render_pipelines[sum_index_of_format(t.format_index)].get());
            }
            first_pass = false;
            bind_geometry(pass.get(), draw);
            for (uint32_t sample = first; sample < std::min(SAMPLE_COUNT, first + samples_per_pass); ++sample) {
                draw_sample(pass.get(), draw, share, sample);
            }
            wgpuRenderPassEncoderEnd(pass.get());
        }
    }
}

// Whether a frame's gradients blend colours as they are stored: a gamma factor of 1 (or none),
// in RGB or HSL. Oklab keeps the power functions even then: its cube roots would carry their
// absence (a change in the last place) into the colour several times over.
bool blends_linearly(float gamma_factor, ColorSpace space) {
    return !(gamma_factor > 0.0f && gamma_factor != 1.0f) && space != ColorSpace::Oklab;
}

// The pipelines of the pen and the kind of passes, by format index.
const std::array<RenderPipeline, 3>& stroke_pipelines(const PenPipelines& pens, PenShape pen, PassKind kind) {
    const bool indexed = pen != PenShape::Flat;
    if (kind == PassKind::Accumulate) return indexed ? pens.circle_accumulate : pens.line_accumulate;
    if (pen == PenShape::Sphere) return pens.sphere_stroke;
    return indexed ? pens.circle_stroke : pens.line_stroke;
}

}  // namespace

const PenPipelines* frame_pens(WGPUContext& context, const GpuGeometry& geometry, const RenderInput& input,
                               const FramePlan& plan, int format_index) {
    const bool linear = blends_linearly(input.gamma_factor, input.color_space);
    if (!plan.tiled_search) return &context.pens[linear];
    return context.tiled_pens(linear, geometry.pen_shape, format_index);
}

void record_stroke_passes(RenderWork& w, WGPUCommandEncoder encoder, const GpuGeometry& geometry,
                          const PenPipelines& pens, const glm::dmat4& path_to_screen, const FramePlan& plan) {
    w.context.last_frame_stroke_draws = 0;
    if (plan.bounds.empty()) return;
    const WGPUContext& context = w.context;
    FrameResources& r = w.resources;
    const bool indexed = is_indexed(geometry);
    const bool sphere = geometry.pen_shape == PenShape::Sphere;
    const bool accumulate = plan.kind == PassKind::Accumulate;
    // Per sample, everything is drawn in its own order.
    const std::vector<DrawRange> whole = {
        {0, static_cast<uint32_t>(indexed ? geometry.index_count : geometry.vertex_count)}};
    const bool drawable = geometry.vertex_bytes > 0 && (!indexed || index_bytes_of(geometry) > 0);
    const std::vector<DrawRange> nothing;
    // Accumulating, the upload put the triangles in their drawing order.
    const std::vector<DrawRange> gathered = {{0, static_cast<uint32_t>(items_in(plan.ranges))}};
    std::vector<DrawRange> sphere_ranges;
    std::vector<WGPURenderPipeline> sphere_pipelines;
    if (sphere) sphere_draws(pens, geometry, path_to_screen, w.shape.format_index, sphere_ranges, sphere_pipelines);
    BindGroup sum_bind_group;
    if (!accumulate) {
        sum_bind_group = create_bind_group(
            w.device, "sum_bind_group", context.accumulation_bind_group_layout.get(),
            {buffer_binding(0, r.accumulation_uniforms.get(), 0, sizeof(AccumulationUniforms)),
             texture_binding(1, r.textures.color.view.get())});
    }
    BindGroup stroke_bind_group = create_bind_group(
        w.device, "stroke_bind_group", context.stroke_bind_group_layout.get(),
        {buffer_binding(0, r.stroke_uniforms.get(), 0, sizeof(StrokeUniforms)),
         buffer_binding(1, context.sample_offsets_buffer.get(), 0, 8), buffer_binding(2, r.patches.get()),
         buffer_binding(3, r.gradients.get()), buffer_binding(4, r.color_stops.get()),
         buffer_binding(5, r.tiled_positions.get()), buffer_binding(6, r.palette_colors.get()),
         buffer_binding(7, r.exact_positions.get())});
    StrokeDraw draw;
    draw.pipeline = stroke_pipelines(pens, geometry.pen_shape, plan.kind)[w.shape.format_index].get();
    draw.bind_group = stroke_bind_group.get();
    draw.sample_offset_stride = context.sample_offset_stride;
    draw.indexed = indexed;
    draw.vertex_buffer = r.vertices.get();
    draw.index_buffer = r.indices.get();
    draw.ranges = !drawable    ? &nothing
                  : accumulate ? (gathers(plan) ? &gathered : &plan.ranges)
                  : sphere     ? &sphere_ranges
                               : &whole;
    if (sphere) draw.range_pipelines = &sphere_pipelines;
    // Passes split only where the rasteriser's memory for their triangles asks for it: samples
    // share a pass within the pass budget, and a sample is split only past its own, larger one.
    // What counts is the triangles it holds; where they fit, the sample is drawn whole.
    const uint64_t held_triangles = std::min(plan.held_triangles, items_in(*draw.ranges) / 3);
    // A sample that fits a pass is never split; the sample's own budget is asked of the process
    // only where it does not.
    const uint64_t pass_triangles = pass_triangle_budget(context.pass_triangles, can_map_frame_memory);
    const uint64_t sample_triangles =
        held_triangles <= pass_triangles
            ? UINT64_MAX / 3
            : pass_triangle_budget(context.pass_triangles, can_map_frame_memory, kSamplePassBytes);
    const std::vector<PassDraws> shares =
        pass_shares(draw, held_triangles <= sample_triangles ? UINT64_MAX / 3 : sample_triangles);
    w.context.last_frame_stroke_draws = SAMPLE_COUNT * draws_in(shares);
    if (accumulate) {
        record_accumulated_passes(encoder, context, r.textures, draw, shares, held_triangles, pass_triangles,
                                  plan.bounds, plan.clear_bounds);
    } else {
        record_per_sample_passes(encoder, context, r.textures, draw, shares, sphere, plan.bounds,
                                 sum_bind_group.get(), plan.clear_bounds);
    }
}

}  // namespace renderer
