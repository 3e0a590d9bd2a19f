// The gradients as the stroke shader reads them, plain lists and the tiled form, with the
// fixed-point positions the tiled form is placed in and the count of their stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "gpu_records.hpp"
#include "records.hpp"

namespace renderer {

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

}  // namespace renderer
