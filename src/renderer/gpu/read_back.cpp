#include "read_back.hpp"

#include <memory>

#include "frame_messages.hpp"
#include "log_sink.hpp"
#include "output_bytes.hpp"
#include "read_back_wait.hpp"

namespace renderer {

namespace {

void map_async_callback(WGPUMapAsyncStatus status, WGPUStringView message, void* state, void*) {
    MapState::take(state)->deliver({status, to_string(message)});
}

// The row copy of a frame whose bands hold the columns `bounds` spans; every row of the
// output is written, cleared where no stroke reaches.
CopyOutputRow output_row_copy(const ReadBack& rb, const PixelRect& bounds) {
    const uint64_t pixel_bytes = output_pixel_bytes(rb.input.bit_depth);
    CopyOutputRow copy;
    copy.source_stride = rb.row_stride;
    copy.destination = static_cast<unsigned char*>(rb.out.data);
    copy.destination_stride = rb.out.rowbytes;
    copy.length = pixel_bytes * static_cast<uint64_t>(rb.out.width);
    copy.end_row = 0;
    copy.column = pixel_bytes * bounds.x0;
    copy.span = pixel_bytes * (bounds.x1 - bounds.x0);
    return copy;
}

// How a map for reading ended: whether its callback ran, and with what, and how the wait
// for it ended.
struct MapOutcome {
    std::shared_ptr<MapState> state = std::make_shared<MapState>();
    bool called = false;
    ReadBackWait waited = ReadBackWait::Arrived;
    MapResult result;
};

MapOutcome map_for_reading(const ReadBack& rb, WGPUBuffer buffer, uint64_t size) {
    MapOutcome m;
    WGPUBufferMapCallbackInfo map_info{};
    // Only a wait on this very future runs the callback, so it never runs on another
    // render's thread.
    map_info.mode = WGPUCallbackMode_WaitAnyOnly;
    map_info.callback = map_async_callback;
    map_info.userdata1 = MapState::share(m.state);
    const WGPUFuture map_future = wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, static_cast<size_t>(size), map_info);
    m.waited = wait_for_read_back(
        [&] { return wait_once(rb.context.instance.get(), map_future, *m.state, READ_BACK_WAIT_NS); },
        [&] { return rb.context.device_losses.load() != rb.losses_at_start; }, rb.prefix);
    m.called = m.state->arrived() || !m.state->give_up();
    if (m.called) m.result = m.state->value();
    return m;
}

// A band's read-back buffer's rows, or the render's result where they cannot be had.
struct MappedRows {
    const unsigned char* rows = nullptr;
    Err err = kErrNone;
};

// The render's result for a map that delivered no rows, logged, with the user's message.
Err map_failure(const ReadBack& rb, const MapOutcome& m) {
    const std::string status_name(m.called ? map_status_name(*m.state) : std::string_view("callback never called"));
    log_error(rb.prefix + "out_buffer.mapAsync() failed: status=" + status_name + ", message=" + m.result.message);
    if (!m.called) return kErrOutOfMemory;
    rb.message = map_failed_message(status_name, m.result.message);
    return kErrInternalStructDamaged;
}

MappedRows map_rows(const ReadBack& rb, WGPUBuffer buffer, uint64_t size) {
    MapOutcome m = map_for_reading(rb, buffer, size);
    // A map still pending keeps the buffer busy: it goes with this render.
    if (!m.called) rb.resources_reusable = false;
    const bool mapped = m.called && m.result.status == WGPUMapAsyncStatus_Success;
    // A device lost while the frame was drawn vouches for nothing it read back: the
    // output stays as the caller prepared it (the rows of earlier bands excepted).
    if (rb.context.device_losses.load() != rb.losses_at_start) {
        rb.resources_reusable = false;
        if (mapped) wgpuBufferUnmap(buffer);
        log_error(rb.prefix + "device lost during the render; the output is left untouched");
        rb.message = device_lost_message();
        return {nullptr, kErrInternalStructDamaged};
    }
    if (!m.called && m.waited == ReadBackWait::TooLong) {
        log_error(rb.prefix + "out_buffer.mapAsync() not answered: the device was still drawing the frame after " +
                  std::to_string(READ_BACK_WAIT_LIMIT_NS / 1'000'000'000ull) + " s");
        rb.message = read_back_too_long_message();
        return {nullptr, kErrInternalStructDamaged};
    }
    if (mapped) {
        const auto* rows =
            static_cast<const unsigned char*>(wgpuBufferGetConstMappedRange(buffer, 0, static_cast<size_t>(size)));
        if (rows) return {rows, kErrNone};
        wgpuBufferUnmap(buffer);
        m.result.message = "the mapped range is not available";
    }
    return {nullptr, map_failure(rb, m)};
}

// Copies band k's rows into the output through the host's iteration; the first band also
// clears the rows above it, the last the rows below it.
Err copy_band(const ReadBack& rb, CopyOutputRow& copy, const std::vector<ReadBackBand>& bands, size_t k,
              const unsigned char* rows) {
    const ReadBackBand& band = bands[k];
    copy.source = rows;
    copy.first_row = static_cast<int32_t>(band.y0);
    copy.end_row = static_cast<int32_t>(band.y1);
    copy.row_offset = k == 0 ? 0 : static_cast<int32_t>(band.y0);
    const int32_t end = k + 1 == bands.size() ? static_cast<int32_t>(rb.out.height) : static_cast<int32_t>(band.y1);
    return rb.out.for_each_row(end - copy.row_offset, copy);
}

}  // namespace

void submit(WGPUQueue queue, const CommandBuffer& commands) {
    const WGPUCommandBuffer list[] = {commands.get()};
    wgpuQueueSubmit(queue, 1, list);
}

Err read_back(const ReadBack& rb, const std::vector<ReadBackBand>& bands, const PixelRect& bounds) {
    CopyOutputRow copy = output_row_copy(rb, bounds);
    if (bands.empty()) {
        rb.timer.stop_start("copy out_buffer to out.data");
        const Err cleared = rb.out.for_each_row(static_cast<int32_t>(rb.out.height), copy);
        rb.timer.stop();
        return cleared;
    }
    for (size_t k = 0; k < bands.size(); ++k) {
        WGPUBuffer buffer = rb.resources.out_buffers[bands[k].buffer].get();
        rb.timer.stop_start("out_buffer.mapAsync()");
        const MappedRows mapped = map_rows(rb, buffer, uint64_t{bands[k].y1 - bands[k].y0} * rb.row_stride);
        if (!mapped.rows) return mapped.err;
        rb.timer.stop_start("copy out_buffer to out.data");
        const Err copied = copy_band(rb, copy, bands, k, mapped.rows);
        wgpuBufferUnmap(buffer);
        if (copied != 0) {
            rb.timer.stop();
            return copied;
        }
        if (k + READ_BACK_BUFFERS < bands.size()) {
            rb.timer.stop_start("queue.submit(command_buffer)");
            submit(rb.queue, bands[k + READ_BACK_BUFFERS].commands);
        }
    }
    rb.timer.stop();
    return 0;
}

std::string_view map_status_name(const MapState& state) {
    if (!state.arrived()) return "callback never called";
    switch (static_cast<uint32_t>(state.value().status)) {
        case 1: return "Success";
        case 2: return "InstanceDropped";
        case 3: return "Error";
        case 4: return "Aborted";
        case 5: return "Unknown";
        case 0x7FFFFFFF: return "Force32";
        default: return "<error>";
    }
}

}  // namespace renderer
