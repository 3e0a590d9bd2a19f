/*
 * Writes RGBA PNG files row by row through libpng with its own write callbacks, and reads any PNG
 * back as RGBA at 8 or 16 bits. libpng reports errors by longjmp to a setjmp in each public
 * function, so those functions keep what they use after setjmp in a heap state whose message
 * string libpng fills. The path form of write_png checks the image and supplies rows to the FILE
 * form, then closes the file and checks the result.
 */
#include "png_file.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sim {

namespace {

// write_png(path) releases the file before fclose so that a failed close can be reported.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors through a callback that must not return; it longjmps back to the
// caller's setjmp. The message is kept for the caller.
void on_png_error(png_structp png, png_const_charp message) {
    // The error pointer is the state's message given at png_create_*_struct; without one, only the
    // jump happens.
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message ? message : "libpng error";
    png_longjmp(png, 1);
}
// Warnings are dropped; only errors stop a read or write.
void on_png_warning(png_structp, png_const_charp) {}

// Keeps width × 8, the bytes of one 16-bit RGBA row, within PNG_UINT_31_MAX.
bool consistent(const PngLayout& layout) {
    return (layout.bit_depth == 8 || layout.bit_depth == 16) && layout.width > 0 && layout.height > 0 &&
           layout.width <= PNG_UINT_31_MAX / 8 && layout.height <= PNG_UINT_31_MAX;
}

// One row in PNG byte order: 8-bit samples as bytes, 16-bit ones big-endian.
void pack_row(const std::vector<uint16_t>& samples, int bit_depth, std::vector<png_byte>& row) {
    const size_t count = samples.size();
    if (bit_depth == 8) {
        // An 8-bit sample above 255 is clamped rather than wrapped: 300 is written as 255.
        for (size_t i = 0; i < count; ++i) row[i] = static_cast<png_byte>(samples[i] > 255 ? 255 : samples[i]);
    } else {
        for (size_t i = 0; i < count; ++i) {
            // The high byte goes first: 0x1234 is written as 0x12, 0x34.
            row[2 * i] = static_cast<png_byte>(samples[i] >> 8);
            row[2 * i + 1] = static_cast<png_byte>(samples[i] & 0xFF);
        }
    }
}

// libpng's own stdio writer reports a failed write as "Write Error"; this one keeps the
// system's reason.
struct WriteTarget {
    std::FILE* file;
    std::string* message;
};

void write_bytes(png_structp png, png_bytep data, size_t length) {
    auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
    // A short write jumps back to write_png's setjmp, which returns the system's reason kept here.
    if (std::fwrite(data, 1, length, target->file) != length) {
        *target->message = std::string("cannot write: ") + std::strerror(errno);
        png_longjmp(png, 1);
    }
}

void flush_bytes(png_structp png) {
    auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
    if (std::fflush(target->file) != 0) {
        *target->message = std::string("cannot write: ") + std::strerror(errno);
        png_longjmp(png, 1);
    }
}

}  // namespace

bool write_png(std::FILE* file, const PngLayout& layout, const PngRowSource& row_source, std::string& error) {
    // Refused before libpng or any buffer is touched.
    if (!consistent(layout)) {
        error = "the image has no pixels or a bit depth other than 8 or 16";
        return false;
    }
    // Kept on the heap so that it is intact when libpng jumps back to the setjmp below.
    struct WriteState {
        std::string message;
        WriteTarget target;
        std::vector<uint16_t> samples;
        std::vector<png_byte> bytes;
    };
    const auto state = std::make_unique<WriteState>();
    state->target = {file, &state->message};
    // One row of samples and of packed bytes, reused for every row: 1920 pixels at 16 bits give
    // 7680 samples and 15360 bytes.
    state->samples.assign(size_t{layout.width} * 4, 0);
    state->bytes.assign(size_t{layout.width} * 4 * (layout.bit_depth / 8), 0);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state->message, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start a write";
        return false;
    }
    // Reached a second time, with a non-zero value, when on_png_error, write_bytes or flush_bytes
    // jumps back; the structs are freed here and the state by its unique_ptr.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = state->message.empty() ? "libpng error" : state->message;
        return false;
    }
    png_set_write_fn(png, &state->target, write_bytes, flush_bytes);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are asked for from 0 upward, once each, as PngRowSource promises.
    for (uint32_t y = 0; y < layout.height; ++y) {
        row_source(y, state->samples.data());
        pack_row(state->samples, layout.bit_depth, state->bytes);
        png_write_row(png, state->bytes.data());
    }
    png_write_end(png, nullptr);
    // After the end chunk, the flush reaches fflush through flush_bytes, so a true return means
    // the bytes have left the stdio buffer.
    png_write_flush(png);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_png(const std::string& path, const RgbaImage& image, std::string& error) {
    const PngLayout layout{image.width, image.height, image.bit_depth};
    // The samples must be exactly width × height × 4, or the row copy below would read past them.
    if (!consistent(layout) || image.samples.size() != size_t{image.width} * image.height * 4) {
        error = "the image has no pixels, a bit depth other than 8 or 16, or samples that do not match its size";
        return false;
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::string("cannot open for writing: ") + std::strerror(errno);
        return false;
    }
    const size_t count = size_t{image.width} * 4;
    // Row y starts y × width × 4 samples into the image.
    const auto rows = [&](uint32_t y, uint16_t* samples) {
        std::copy_n(image.samples.data() + size_t{y} * count, count, samples);
    };
    if (!write_png(file.get(), layout, rows, error)) return false;
    // Released so it is closed once; a failing fclose can still report buffered data that could
    // not be written.
    if (std::fclose(file.release()) != 0) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::optional<RgbaImage> read_png(const std::string& path, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    // Everything that changes between setjmp and a possible longjmp lives on the heap, so
    // that it is intact (and freed) when libpng jumps back.
    struct ReadState {
        std::string message;
        RgbaImage image;
        std::vector<png_byte> bytes;
        std::vector<png_bytep> rows;
    };
    const auto state = std::make_unique<ReadState>();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state->message, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "libpng could not start a read";
        return std::nullopt;
    }
    // On a jump from libpng the read struct is freed and its message returned, or a generic one
    // when it gave none.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = state->message.empty() ? "not a readable PNG file" : state->message;
        return std::nullopt;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    // These transforms bring every colour type to four channels: palette to RGB, grey below 8 bits
    // to 8, tRNS to alpha, grey to RGB, and an opaque alpha added where none exists, so 8-bit grey
    // becomes RGB with alpha 0xFF.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (has_trns) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image run every interlace pass over the rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    RgbaImage& image = state->image;
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    // Read after png_read_update_info, so it is the depth after the transforms.
    image.bit_depth = png_get_bit_depth(png, info) == 16 ? 16 : 8;
    // Reference frames are a few megapixels; far larger files are refused rather than
    // allocated.
    constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
    // Checked before any pixel buffer is allocated; at most 2^28 pixels are accepted.
    if (png_get_channels(png, info) != 4 || uint64_t{image.width} * image.height > kMaxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "unsupported PNG layout or size";
        return std::nullopt;
    }
    // Interlaced files need every pass over the whole image, so the rows are read at once.
    const size_t row_bytes = png_get_rowbytes(png, info);
    state->bytes.assign(row_bytes * image.height, 0);
    state->rows.resize(image.height);
    // One buffer for all rows, with a pointer into it for each.
    for (uint32_t y = 0; y < image.height; ++y) state->rows[y] = state->bytes.data() + row_bytes * y;
    png_read_image(png, state->rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    const size_t count = size_t{image.width} * 4;
    image.samples.assign(count * image.height, 0);
    for (uint32_t y = 0; y < image.height; ++y) {
        uint16_t* out = image.samples.data() + size_t{y} * count;
        const png_byte* in = state->rows[y];
        for (size_t i = 0; i < count; ++i)
            out[i] = image.bit_depth == 16 ? static_cast<uint16_t>((in[2 * i] << 8) | in[2 * i + 1]) : in[i];
    }
    // The image is moved out of the heap state, which is freed on return.
    return std::move(image);
}

}  // namespace sim
