// The frame read back in bands: each band's read-back buffer mapped, waited for and its rows
// copied into the output on the caller's threads, while the GPU fills the next; the rows no
// stroke reaches cleared instead.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame_output.hpp"
#include "frame_resources.hpp"
#include "pixel_bounds.hpp"
#include "records.hpp"
#include "sum_and_divide_passes.hpp"
#include "timer.hpp"
#include "webgpu.h"
#include "wgpu_context.hpp"

namespace renderer {

// What the read-back map callback delivered. Lives on the heap, shared with the callback,
// so that a callback that runs after the render returned still writes into live memory.
struct MapResult {
    WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Force32;
    std::string message;
};
using MapState = CallbackAnswer<MapResult>;

std::string_view map_status_name(const MapState& state);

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

// Submits one command buffer.
void submit(WGPUQueue queue, const CommandBuffer& commands);

// What the read-back of one frame works with: the render's device, resources and queue, the
// host's output, and the render's log prefix, message, timer and device losses.
struct ReadBack {
    WGPUContext& context;
    FrameResources& resources;
    WGPUQueue queue;
    const RenderInput& input;
    const FrameOutput& out;
    uint64_t row_stride;
    const std::string& prefix;
    std::optional<std::string>& message;
    Timer& timer;
    bool& resources_reusable;  // cleared when a buffer may still be busy or invalid
    uint64_t losses_at_start;
};

// Band by band: maps a band's read-back buffer, waits for it and copies its rows out; rows
// above the first band and below the last, where no stroke reaches, are cleared with the
// first and the last. The two first bands are already submitted; each band's buffer is
// submitted again for the band after next once its rows are out.
Err read_back(const ReadBack& rb, const std::vector<ReadBackBand>& bands, const PixelRect& bounds);

}  // namespace renderer
