// One frame on the GPU: prepared strokes become triangles, are drawn sixteen times with
// sub-pixel jitter, averaged, and read back into the frame's output.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "frame_output.hpp"
#include "gpu_records.hpp"
#include "records.hpp"
#include "timer.hpp"
#include "webgpu.h"
#include "wgpu_context.hpp"

namespace renderer {

// How the sixteen jittered samples reach the average. `Fastest` adds them straight into one
// accumulation target wherever that gives the per-sample picture (round and flat pens,
// opaque gradients); `PerSample` always draws each sample into its own stroke texture and
// sums the sixteen.
enum class SamplePasses { Fastest, PerSample };

// Draws one frame of prepared strokes into `out`. Returns 0, the output's clear's or the row
// copy's result; 512 with `message` set when a GPU limit would be exceeded, the strokes do
// not fit the frame's geometry budget even coarsened, they cover more pixels than a frame may
// draw (frame_fill.hpp), the read-back failed, or the device was still drawing the frame at
// the read-back's wait limit; 4 when WebGPU rejected the frame, gave no answer whether it
// did, or the read-back never completed. A frame drawn coarser to fit its geometry budget
// sets `message` to say so, whatever it returns. Memory the frame cannot get, on the CPU or
// the GPU, is 512 with `message` saying so; the GPU's is asked for before WebGPU allocates
// it. What else the output's row copy throws passes through. `context` must be ok.
Err render(WGPUContext& context, const PreRenderData& data, const RenderInput& input, const FrameOutput& out,
           std::optional<std::string>& message, Timer& timer, SamplePasses passes = SamplePasses::Fastest);

// The bytes one frame uploads: the pen's vertex list, its indices (round and sphere pens)
// and its bilinear patches (flat pen). Views into memory the caller keeps alive.
struct GpuGeometry {
    PenShape pen_shape = PenShape::Round;
    const void* vertices = nullptr;
    uint64_t vertex_bytes = 0;
    uint64_t vertex_count = 0;
    const uint32_t* indices = nullptr;
    uint64_t index_count = 0;
    const void* patches = nullptr;
    uint64_t patch_bytes = 0;
    // Sphere pen: index ranges of closed pieces wound outwards and wholly in view, drawn with
    // back faces culled; every other triangle is drawn from both sides.
    std::span<const IndexRange> culled_ranges;
};

// The GPU half of a frame: its resources, the sixteen passes, the read-back.
Err draw_stroke_geometry(WGPUContext& context, const GpuGeometry& geometry, const glm::dmat4& path_to_screen,
                         const RenderInput& input, const FrameOutput& out, std::optional<std::string>& message,
                         Timer& timer, SamplePasses passes = SamplePasses::Fastest);

// Output pixels a frame's strokes can touch: [x0, x1) × [y0, y1), empty when x0 == x1 or y0 == y1.
struct PixelRect {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};
// The union of the geometry's screen bounds, widened by the jitter, within the output;
// the whole output where a position is not finite (or behind the sphere pen's viewer).
PixelRect stroke_pixel_bounds(const GpuGeometry& geometry, const glm::dmat4& path_to_screen, const FrameOutput& out);

// One draw of consecutive triangles: [first, first + count) of the index list (round and
// sphere pens) or the line-vertex list (flat pen).
struct DrawRange {
    uint32_t first = 0;
    uint32_t count = 0;
};
// The geometry's runs of one drawing order, the latest order first and runs of one order in
// their own order: drawn so, the first fragment at a pixel is the one that stays on top in
// the per-sample picture where every colour is opaque. Empty when an index or patch is out
// of range.
std::vector<DrawRange> top_first_ranges(const GpuGeometry& geometry);

// Bytes of one output pixel: 4, 8 or 16 for the format index of the bit depth.
constexpr uint64_t output_pixel_bytes(int bit_depth) { return uint64_t{4} << format_index_of(bit_depth); }

// Bytes between rows of the read-back buffer: the image row rounded up to 256.
constexpr uint64_t read_back_row_stride(int bit_depth, int64_t width) {
    const uint64_t row = output_pixel_bytes(bit_depth) * static_cast<uint64_t>(width);
    return (row + 255) / 256 * 256;
}

// Gradient stops one frame may hold on the GPU: listed stops (with their end stops), a tiled
// list's period positions, every palette's colours, tile offsets and the list's exact
// positions, together. Each buffer then stays within the smallest storage binding WebGPU
// allows a device.
inline constexpr uint64_t MAX_GRADIENT_STOPS = uint64_t{1} << 22;

// The stops the input's gradients put on the GPU, counted before anything is built.
uint64_t gradient_stop_count(const RenderInput& input);

// The gradients as the shader reads them. Lists: stops without a finite position dropped,
// each sorted (stable) by position, an empty one made one transparent-black stop, and padded
// with end stops at 0 and 1 where its stops do not reach them; each a record of head stops
// alone. A tiled form: its copies' end stops as heads and tails, its runs placed in fixed
// point.
struct GpuGradients {
    std::vector<GradientRecord> records;
    std::vector<ColorStop> stops;
    std::vector<FixedPosition> positions;  // the period's, then the tiles' offsets
    std::vector<PaletteColor> colors;      // every palette's, one after another
    std::vector<ExactPosition> exact;      // the tiled list's own positions
};
GpuGradients build_gpu_gradients(std::vector<std::vector<ArbGradientPt>> gradients);
GpuGradients build_gpu_gradients(const TiledGradients& tiled);
// The input's tiled form where it has copies, else its lists.
GpuGradients build_gpu_gradients(const RenderInput& input);

// Gradient g's stops as the shader searches them: its head stops, its run's stops at their
// exact positions, its tail stops. Where the GPU's work is checked against the CPU's.
std::vector<ColorStop> stops_as_read(const GpuGradients& gradients, size_t g);

// v in EXACT_POSITION_BITS fixed point; none where that cannot hold it exactly (v not a
// whole multiple of 2^-100, or 2^26 or more from 0).
std::optional<ExactPosition> exact_position(double v);

// x in FIXED_POSITION_BITS fixed point, rounded to nearest; x·y from the exact product.
FixedPosition fixed_position(double x, double y = 1.0);
// The position as the shader reads it: rounded to the nearest float, ties to even.
float float_of_fixed(FixedPosition p);

// Output pixels to clip space for an output of the given size and origin, column-major.
StrokeUniforms make_stroke_uniforms(int32_t width, int32_t height, int32_t origin_x, int32_t origin_y,
                                    const glm::dmat4& path_to_screen, float gamma_factor, ColorSpace color_space);

// What the read-back map callback delivered. Lives on the heap, shared with the callback,
// so that a callback that runs after the render returned still writes into live memory.
struct MapResult {
    WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Force32;
    std::string message;
};
using MapState = CallbackAnswer<MapResult>;

std::string_view map_status_name(const MapState& state);

// Logs a captured error as the render's: `prefix` points at the render's log prefix,
// `had_error` at its flag (cleared for "no error").
void render_pop_error_scope_callback(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                                     void* prefix, void* had_error);

// Copies one image row of a mapped read-back band into the output: item i is output
// row `row_offset` + i, and the band's first row is output row `first_row`. A band row holds
// the `span` bytes that start `column` bytes into the output row; the rest of the row, and
// rows outside [first_row, end_row), where no stroke reaches, are cleared instead.
struct CopyOutputRow {
    const unsigned char* source = nullptr;
    uint64_t source_stride = 0;
    unsigned char* destination = nullptr;
    int64_t destination_stride = 0;
    uint64_t length = 0;
    int32_t first_row = 0;
    int32_t end_row = INT32_MAX;
    int32_t row_offset = 0;
    uint64_t column = 0;
    uint64_t span = UINT64_MAX;

    Err operator()(int32_t item) const {
        if (length == 0) return kErrNone;
        const int32_t row = row_offset + item;
        unsigned char* target = destination + static_cast<int64_t>(row) * destination_stride;
        if (row < first_row || row >= end_row || column >= length) {
            std::memset(target, 0, length);
            return kErrNone;
        }
        const uint64_t copied = std::min(span, length - column);
        std::memset(target, 0, column);
        std::memcpy(target + column, source + static_cast<uint64_t>(row - first_row) * source_stride, copied);
        std::memset(target + column + copied, 0, length - column - copied);
        return kErrNone;
    }
};

}  // namespace renderer
