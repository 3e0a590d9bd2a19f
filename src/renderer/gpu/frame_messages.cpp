/*
 * Builds the user's words for each way a frame drawn on the GPU can fail, from fixed text and the
 * sizes, limits and statuses the caller passes. Numbers go in either as exact decimal byte counts
 * or through megabytes, which rounds up to whole mebibytes. Only map_failed_message measures its
 * result against kMaxUserMessageBytes, dropping the implementation's text when the whole is
 * longer.
 */
#include "frame_messages.hpp"

#include "read_back_wait.hpp"
#include "records.hpp"

namespace renderer {

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// Adding one less than 2^20 before the shift rounds up: 1 byte gives "1 MB", 2^20 bytes gives "1
// MB", and 2^20 + 1 bytes gives "2 MB".
std::string megabytes(uint64_t bytes) { return number((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MB"; }

}  // namespace

std::string limit_message(std::string_view what, uint64_t size, uint64_t limit, std::string_view why) {
    return std::string(what) + number(size) + " bytes exceeds GPU limit of " + number(limit) + " bytes (" +
           std::string(why) + ")";
}

std::string allocation_limit_message(std::string_view what, uint64_t size, uint64_t limit, std::string_view why) {
    return std::string(what) + " size " + number(size) + " bytes exceeds GPU limit of " + number(limit) +
           " bytes for one allocation (" + std::string(why) + ")";
}

std::string frame_gpu_memory_message(uint64_t total, uint64_t limit) {
    return "frame needs " + number(total) + " bytes of GPU memory, which exceeds the limit of " + number(limit) +
           " bytes for one frame (texture size too big)";
}

std::string gradient_stops_message(uint64_t stops, uint64_t limit, std::string_view advice) {
    return "the gradient needs " + number(stops) + " stops on the GPU, over the limit of " + number(limit) + "; " +
           std::string(advice);
}

std::string not_enough_memory_message(uint64_t bytes, const std::optional<AddressSpaceCap>& cap) {
    // The cap is blamed only when what it leaves is less than the frame needs. With no cap, or
    // with enough room under it, the machine's free memory is named instead.
    if (cap && cap->left() < bytes) {
        return "this frame needs " + megabytes(bytes) + " more, but the address-space limit (RLIMIT_AS) of " +
               megabytes(cap->limit) + " leaves the process " + megabytes(cap->left()) +
               "; raise that limit, or draw a smaller frame or fewer paths";
    }
    return "there is not enough free memory to draw this frame (it needs " + megabytes(bytes) +
           " more); close other programs, or draw a smaller frame or fewer paths";
}

std::string gpu_out_of_memory_message() {
    return "the GPU ran out of memory for this frame's buffers and textures; draw a smaller frame or fewer paths";
}

std::string out_of_memory_message() { return std::string(kOutOfMemoryMessage); }

std::string map_failed_message(std::string_view status_name, std::string_view text) {
    const std::string head = "out_buffer.mapAsync() failed (" + std::string(status_name) + ")";
    const std::string tail = " (failed to move texture from GPU to CPU)";
    const std::string whole = head + ": " + std::string(text) + tail;
    // When the status, text and tail together are longer than kMaxUserMessageBytes, the text is
    // left out and only the status and the fixed tail remain.
    return whole.size() <= kMaxUserMessageBytes ? whole : head + tail;
}

std::string device_lost_message() {
    return "the GPU device was lost during this render (it is rebuilt for the next render)";
}

std::string device_not_rebuilt_message() { return "the GPU device was lost and could not be rebuilt"; }

std::string limits_unreadable_message() { return "failed to read the GPU's limits"; }

std::string read_back_too_long_message() {
    // The wait limit is in nanoseconds, and the integer division truncates it to whole seconds.
    return "the GPU was still drawing this frame after " + number(READ_BACK_WAIT_LIMIT_NS / 1'000'000'000ull) +
           " seconds and it was given up; make the frame smaller, or draw fewer, narrower or shorter strokes";
}

}  // namespace renderer
