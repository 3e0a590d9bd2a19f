/*
 * Converts a world's pixels into premultiplied RGBA rows of half or float, in blocks of 64, and
 * hands them to the library's scan-line writer. The writer writes through `FileStream` into the
 * caller's open file, and that stream records the system's reason when a write fails. Every
 * library failure arrives as an exception that is caught and turned into the error string, with
 * the stream's recorded reason preferred over the library's message. Reading goes the other way:
 * the whole data window is read into interleaved float RGBA.
 */
#include "world_exr.hpp"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <half.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

namespace render_tool {

namespace {

// Rows converted and handed to the library at a time: enough for its compression threads,
// few enough that the copy stays small beside the frame.
constexpr uint32_t kRowsPerWrite = 64;
// Compression threads; the machine may be shared with other renders.
constexpr unsigned kMaxThreads = 8;
// The order matches the interleaved layout: channel `c` sits at offset `c` in each pixel of the
// buffers.
constexpr const char* kChannelNames[4] = {"R", "G", "B", "A"};

// The library's own file stream knows no system reason for a failed write; this one keeps it.
class FileStream : public Imf::OStream {
public:
    explicit FileStream(std::FILE* file) : Imf::OStream("frame"), file_(file) {}

    void write(const char c[], int n) override {
        // A short write throws, so the library unwinds out of whatever it was writing and
        // `write_world_exr` catches the failure.
        if (std::fwrite(c, 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) fail();
    }
    uint64_t tellp() override {
        // `ftello` and `fseeko` take `off_t`, so offsets need not fit in a `long`.
        const off_t at = ::ftello(file_);
        if (at < 0) fail();
        return static_cast<uint64_t>(at);
    }
    void seekp(uint64_t pos) override {
        if (::fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) fail();
    }
    // This is not an override of the library's stream; `write_world_exr` calls it once the
    // library's file object has been destroyed.
    void flush() {
        if (std::fflush(file_) != 0) fail();
    }
    const std::string& failure() const { return failure_; }

private:
    [[noreturn]] void fail() {
        // `errno` is read at once, before any other call can change it.
        failure_ = std::string("cannot write: ") + std::strerror(errno);
        throw Iex::IoExc(failure_);
    }

    std::FILE* file_;
    std::string failure_;
};

// One world pixel channel (alpha, red, green, blue = 0..3) on the scale where 1 is white.
float channel(const unsigned char* pixel, int bit_depth, int c) {
    // The divisions put white at 1. A 32-bit value is returned as stored, so values above 1
    // survive.
    if (bit_depth == 8) return pixel[c] / 255.0f;
    if (bit_depth == 16) {
        uint16_t v;
        std::memcpy(&v, pixel + 2 * c, 2);
        return v / static_cast<float>(PF_MAX_CHAN16);
    }
    float v;
    std::memcpy(&v, pixel + 4 * c, 4);
    return v;
}

// Rows [y0, y1) as premultiplied red, green, blue, alpha of the file's type (half rounds
// to nearest).
template <typename T>
void convert_rows(const PF_LayerDef& world, uint32_t y0, uint32_t y1, std::vector<T>& out) {
    const auto width = static_cast<uint32_t>(world.width);
    // Each world pixel holds four channels of 1, 2 or 4 bytes, with alpha first. That is why
    // colour is read at `c + 1`.
    const int bytes = world.bit_depth == 8 ? 4 : world.bit_depth == 16 ? 8 : 16;
    for (uint32_t y = y0; y < y1; ++y) {
        const auto* row = static_cast<const unsigned char*>(world.data) + size_t{y} * world.rowbytes;
        // Rows are placed relative to `y0`, so the buffer only ever holds the current block.
        T* rgba = out.data() + size_t{y - y0} * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* pixel = row + size_t{x} * bytes;
            const float alpha = channel(pixel, world.bit_depth, 0);
            // For example, an 8-bit pixel with red 255 and alpha 128 gives red 1.0 × 0.502 =
            // 0.502.
            for (int c = 0; c < 3; ++c) rgba[4 * x + c] = T(channel(pixel, world.bit_depth, c + 1) * alpha);
            rgba[4 * x + 3] = T(alpha);
        }
    }
}

// The library writes a frame buffer only in the file's own channel type.
template <typename T>
void write_rows(Imf::OutputFile& out, const PF_LayerDef& world, Imf::PixelType type, const RowsWritten& rows_written) {
    const auto width = static_cast<uint32_t>(world.width);
    const auto height = static_cast<uint32_t>(world.height);
    // The buffer is sized for one full block. A shorter last block fills only the start of it.
    std::vector<T> rows(size_t{width} * 4 * std::min(kRowsPerWrite, height));
    for (uint32_t y0 = 0; y0 < height; y0 += kRowsPerWrite) {
        const uint32_t y1 = std::min(height, y0 + kRowsPerWrite);
        convert_rows(world, y0, y1, rows);
        Imf::FrameBuffer buffer;
        for (int c = 0; c < 4; ++c)
            buffer.insert(kChannelNames[c], Imf::Slice::Make(type, rows.data() + c, {0, static_cast<int>(y0)}, width,
                                                             y1 - y0, 4 * sizeof(T), size_t{width} * 4 * sizeof(T)));
        // The frame buffer is set again for every block because its mapping moves with `y0`.
        // `writePixels` continues from the row where the last call stopped.
        out.setFrameBuffer(buffer);
        out.writePixels(static_cast<int>(y1 - y0));
        // `y1` is the running total of rows written; a height of 150 reports 64, 128 and then 150.
        if (rows_written) rows_written(y1);
    }
}

}  // namespace

bool write_world_exr(std::FILE* file, const PF_LayerDef& world, ExrChannels channels, const RowsWritten& rows_written,
                     std::string& error) {
    if (world.width <= 0 || world.height <= 0 || !world.data ||
        (world.bit_depth != 8 && world.bit_depth != 16 && world.bit_depth != 32)) {
        error = "the frame has no pixels or an unknown depth";
        return false;
    }
    FileStream stream(file);
    try {
        Imf::Header header(world.width, world.height);
        const Imf::PixelType type = channels == ExrChannels::Half ? Imf::HALF : Imf::FLOAT;
        for (const char* name : kChannelNames) header.channels().insert(name, Imf::Channel(type));
        // `hardware_concurrency()` may return 0; the clamp keeps the thread count between 1 and 8.
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
        Imf::OutputFile out(stream, header, static_cast<int>(threads));
        if (type == Imf::HALF) write_rows<half>(out, world, type, rows_written);
        else write_rows<float>(out, world, type, rows_written);
    } catch (const std::exception& e) {
        // An exception thrown by `fail()` carries the system's reason, which is preferred over the
        // library's own message.
        error = stream.failure().empty() ? std::string("OpenEXR: ") + e.what() : stream.failure();
        return false;
    }
    // The file's offset table is written when the library's file object goes.
    try {
        stream.flush();
    } catch (const std::exception&) {
        error = stream.failure();
        return false;
    }
    // A write that fails inside the library object's destruction need not reach this point as an
    // exception, but `failure_` still records it.
    if (!stream.failure().empty()) {
        error = stream.failure();
        return false;
    }
    return true;
}

std::optional<ExrImage> read_exr(const std::string& path, std::string& error) {
    try {
        Imf::InputFile in(path.c_str());
        const Imath::Box2i window = in.header().dataWindow();
        ExrImage image;
        // The window's bounds are inclusive: a minimum of 0 and a maximum of 99 give a width of
        // 100.
        image.width = static_cast<uint32_t>(window.max.x - window.min.x + 1);
        image.height = static_cast<uint32_t>(window.max.y - window.min.y + 1);
        const Imf::Channel* red = in.header().channels().findChannel("R");
        // Only the red channel's type is looked at. A file without an R channel is reported as
        // float.
        image.channels = red && red->type == Imf::HALF ? ExrChannels::Half : ExrChannels::Float;
        image.rgba.assign(size_t{image.width} * image.height * 4, 0.0f);
        Imf::FrameBuffer buffer;
        for (int c = 0; c < 4; ++c)
            buffer.insert(kChannelNames[c],
                          Imf::Slice::Make(Imf::FLOAT, image.rgba.data() + c, window, 4 * sizeof(float),
                                           size_t{image.width} * 4 * sizeof(float), 1, 1, c == 3 ? 1.0 : 0.0));
        in.setFrameBuffer(buffer);
        in.readPixels(window.min.y, window.max.y);
        return image;
    } catch (const std::exception& e) {
        // Open, header and read failures all arrive as library exceptions.
        error = e.what();
        return std::nullopt;
    }
}

}  // namespace render_tool
