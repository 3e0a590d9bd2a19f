// Writes 8-bit RGBA images as PNG files (uncompressed deflate), so that test renders can be
// looked at without any image library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `rgba` holds width × height pixels, red, green, blue, alpha, row after row. False when the
// file cannot be written or the sizes do not match.
bool write_png(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
