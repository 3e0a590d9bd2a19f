// How a frame is drawn, decided before anything is allocated: per-sample passes or one
// accumulation target, the order of its triangles there, and the pixels its passes reach.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "frame_output.hpp"
#include "gpu_geometry.hpp"
#include "gpu_gradients.hpp"
#include "pixel_bounds.hpp"

namespace renderer {

// How the sixteen jittered samples reach the average. `Fastest` adds them straight into one
// accumulation target wherever that gives the per-sample picture (round and flat pens,
// opaque gradients); `PerSample` always draws each sample into its own stroke texture and
// sums the sixteen.
enum class SamplePasses { Fastest, PerSample };

// What a frame draws with one sample at a time: a texture per stroke and a sum, or one
// accumulation target for all sixteen.
enum class PassKind { PerSample, Accumulate };

struct FramePlan {
    PassKind kind = PassKind::PerSample;
    // Accumulating: the top-first draw order. Where the frame `gathers`, the triangles are
    // uploaded in this order, and each sample draws them in one draw.
    std::vector<DrawRange> ranges;
    // Whether the top-first ranges are drawn as they lie, a draw each, while they are no more
    // than a sample may draw: the flat pen's triangles, which the driver takes in one draw of
    // all of them at more cost (about 15 ms of the bench scene's 220) than in a few hundred
    // draws; the round pen's indexed triangles cost less in one.
    bool draws_runs = false;
    PixelRect bounds;  // every pass is scissored to it; rows outside it are cleared on the CPU
    // Whether the passes clear only the bounds, by drawing over them, instead of clearing
    // whole textures: where the bounds are a small part of the frame.
    bool clear_bounds = false;
    // A sample's triangles the rasteriser holds while it draws them: those whose box meets the
    // bounds, as it drops the others on meeting them. Counted only where more triangles than
    // share a pass are drawn; else every triangle the geometry has.
    uint64_t held_triangles = 0;
    // Whether a copy's gradient runs over a tiled list: the frame draws with the pipelines of
    // the tiled lists' search; the others draw with the plain lists' search, which costs
    // each fragment far less.
    bool tiled_search = false;
};

// The frame's plan: its passes accumulate only where that gives the per-sample picture
// (opaque colours, round and flat pens, unless `passes` asks for per-sample passes).
FramePlan plan_frame(const GpuGeometry& geometry, const GpuGradients& gradients, const glm::dmat4& path_to_screen,
                     const FrameOutput& out, SamplePasses passes);

// The triangles a sample holds in the rasteriser: of the round and flat pens, where more than
// share a pass, those whose box on screen (widened by the jitter) meets `bounds`, or cannot be
// read; else all of them. Counting reads every triangle, so it is done only where a pass's
// memory could bound how many samples share it.
uint64_t held_triangles(const GpuGeometry& geometry, const PixelRect& bounds, const FrameOutput& out);

// Whether the accumulated samples' triangles are uploaded in their top-first order, to be
// drawn in one draw.
bool gathers(const FramePlan& plan);

// The triangles' corners (indices or vertices) the ranges take, together.
uint64_t items_in(const std::vector<DrawRange>& ranges);

// The geometry's runs of one drawing order, the latest order first and runs of one order in
// their own order: drawn so, the first fragment at a pixel is the one that stays on top in
// the per-sample picture where every colour is opaque. Empty when an index or patch is out
// of range.
std::vector<DrawRange> top_first_ranges(const GpuGeometry& geometry);

}  // namespace renderer
