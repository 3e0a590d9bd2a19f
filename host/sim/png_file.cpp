#include "png_file.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sim {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors through a callback that must not return; it longjmps back to the
// caller's setjmp. The message is kept for the caller.
void on_png_error(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message ? message : "libpng error";
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

bool consistent(const RgbaImage& image) {
    return (image.bit_depth == 8 || image.bit_depth == 16) && image.width > 0 && image.height > 0 &&
           image.width <= PNG_UINT_31_MAX / 8 && image.height <= PNG_UINT_31_MAX &&
           image.samples.size() == size_t{image.width} * image.height * 4;
}

// One row in PNG byte order: 8-bit samples as bytes, 16-bit ones big-endian.
void pack_row(const RgbaImage& image, uint32_t y, std::vector<png_byte>& row) {
    const size_t count = size_t{image.width} * 4;
    const uint16_t* source = image.samples.data() + size_t{y} * count;
    if (image.bit_depth == 8) {
        for (size_t i = 0; i < count; ++i) row[i] = static_cast<png_byte>(source[i] > 255 ? 255 : source[i]);
    } else {
        for (size_t i = 0; i < count; ++i) {
            row[2 * i] = static_cast<png_byte>(source[i] >> 8);
            row[2 * i + 1] = static_cast<png_byte>(source[i] & 0xFF);
        }
    }
}

}  // namespace

bool write_png(const std::string& path, const RgbaImage& image, std::string& error) {
    if (!consistent(image)) {
        error = "the image has no pixels, a bit depth other than 8 or 16, or samples that do not match its size";
        return false;
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::string("cannot open for writing: ") + std::strerror(errno);
        return false;
    }
    // Kept on the heap so that it is intact when libpng jumps back to the setjmp below.
    const auto message = std::make_unique<std::string>();
    const auto row = std::make_unique<std::vector<png_byte>>(size_t{image.width} * 4 * (image.bit_depth / 8));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message.get(), on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start a write";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = *message;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, image.bit_depth, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y) {
        pack_row(image, y, *row);
        png_write_row(png, row->data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = std::string("write failed: ") + std::strerror(errno);
        return false;
    }
    std::FILE* raw = file.release();
    if (std::fclose(raw) != 0) {
        error = std::string("write failed: ") + std::strerror(errno);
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
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = state->message.empty() ? "not a readable PNG file" : state->message;
        return std::nullopt;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (has_trns) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    RgbaImage& image = state->image;
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bit_depth = png_get_bit_depth(png, info) == 16 ? 16 : 8;
    // Reference frames are a few megapixels; far larger files are refused rather than
    // allocated.
    constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
    if (png_get_channels(png, info) != 4 || uint64_t{image.width} * image.height > kMaxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "unsupported PNG layout or size";
        return std::nullopt;
    }
    // Interlaced files need every pass over the whole image, so the rows are read at once.
    const size_t row_bytes = png_get_rowbytes(png, info);
    state->bytes.assign(row_bytes * image.height, 0);
    state->rows.resize(image.height);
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
    return std::move(image);
}

}  // namespace sim
