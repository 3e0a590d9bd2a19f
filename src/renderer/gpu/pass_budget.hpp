// How many triangles one stroke pass may draw: as many as the CPU rasteriser's memory for them
// allows, from a byte budget and what the process can map, rather than a fixed count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace renderer {

// The CPU rasteriser bins all of a pass's triangles before it draws them, a few hundred bytes
// each (a flat-pen path of a hundred thousand vertices, a million triangles and more, held a
// quarter of a gigabyte for each sample its pass drew). More triangles are drawn in several
// passes, each going on from the depths and colours the one before stored, as one pass would
// draw them; each further pass loads and stores the frame's targets again.
constexpr uint64_t kRasterBytesPerTriangle = 256;
// What a pass's binned triangles may hold where the process can map it: four samples of a
// busy 1920x1080 frame (a third of a million triangles each) share one pass.
constexpr uint64_t kPassBytes = uint64_t{384} << 20;
// One sample's triangles are split over several passes only past this: each further pass loads
// and stores the frame's targets again (tens of milliseconds a pass at 1920x1080), which costs
// more than the memory its triangles hold; the largest sample a frame's geometry may hold takes
// about as much as this.
constexpr uint64_t kSamplePassBytes = uint64_t{1} << 30;
// Where the process cannot map that much, a pass holds less, down to this.
constexpr uint64_t kLeastPassBytes = uint64_t{16} << 20;
// Accumulated samples recorded into one pass at most. All sixteen in one pass make the driver
// hold every sample's triangles at once (hundreds of megabytes for a busy frame); four passes
// keep it at one stroke pass's level, and fewer samples share a pass where their triangles
// would pass the triangles a pass may draw.
constexpr uint32_t kMostSamplesPerPass = 4;
// Draws of one sample's strokes at most. Each draw the frame records is held by the WebGPU
// implementation and again by the driver until the frame is done, sixteen times over: a
// bound on them keeps that memory from growing with the pieces.
constexpr size_t kMostDrawsPerSample = 1024;

// Triangles one pass may draw, at most `most` (a test's bound on them): `budget` bytes' worth,
// or half of them until `can_map` says that twice as many can be mapped, or the least.
uint64_t pass_triangle_budget(uint64_t most, const std::function<bool(uint64_t bytes)>& can_map,
                              uint64_t budget = kPassBytes);

}  // namespace renderer
