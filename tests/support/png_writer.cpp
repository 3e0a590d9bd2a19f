/*
 * Writes an 8-bit RGBA PNG without a compression library. The file is made of the signature, an
 * IHDR chunk, one IDAT chunk and an empty IEND chunk. `chunk` frames each one as a big-endian
 * length, then the type, the data and a CRC-32 over the type and data. The IDAT data is built by
 * `zlib_stored` from the rows, each row led by a filter byte of 0. It wraps them in deflate blocks
 * that store the bytes unchanged, then appends an Adler-32 checksum.
 */
#include "png_writer.hpp"

#include <algorithm>
#include <array>
#include <fstream>

namespace {

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
    // The table is built once, on first use, for the byte-at-a-time CRC-32 that PNG chunks carry.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Callers pass the starting value and apply the final inversion themselves, as `chunk` does.
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    // PNG integers are big-endian, so the most significant byte is pushed first.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::ofstream& file, const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes;
    put32(bytes, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The CRC covers the type and data but not the length, hence the offset of 4.
    put32(bytes, crc32(bytes.data() + 4, bytes.size() - 4) ^ 0xFFFFFFFFu);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    // A stored deflate block's length is a 16-bit field, so larger data is split. For example,
    // 150000 bytes become blocks of 65535, 65535 and 18930.
    constexpr size_t kMaxStoredBlock = 65535;
    // The two-byte zlib header comes first.
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    // A do-while loop ensures that empty input still emits one final block of length 0.
    do {
        const size_t n = std::min(kMaxStoredBlock, raw.size() - at);
        // The flag is 1 only on the last block.
        out.push_back(at + n == raw.size() ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        // Each length is followed by its one's complement, both little-endian, as deflate
        // requires.
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // This is the Adler-32 checksum of the uncompressed bytes, which ends a zlib stream
    // big-endian.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

}  // namespace

bool write_png(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    // The pixel data must be exactly width × height × 4 bytes. The product is taken in size_t so
    // that it cannot overflow 32 bits.
    if (rgba.size() != size_t{width} * height * 4) return false;
    std::ofstream file(path, std::ios::binary);
    if (!file) return false;
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.write(reinterpret_cast<const char*>(signature), sizeof signature);
    std::vector<uint8_t> header;
    put32(header, width);
    put32(header, height);
    // The five bytes are bit depth 8, colour type 6, and compression, filter and interlace method
    // 0.
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(file, "IHDR", header);
    std::vector<uint8_t> raw;
    raw.reserve((size_t{width} * 4 + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(size_t{y} * width * 4),
                   rgba.begin() + static_cast<std::ptrdiff_t>(size_t{y + 1} * width * 4));
    }
    chunk(file, "IDAT", zlib_stored(raw));
    chunk(file, "IEND", {});
    // The result reports whether every write succeeded. A failure partway through still leaves a
    // partial file behind.
    return static_cast<bool>(file);
}
