// The stored forms of the effect's three arbitrary-data values, as a project file keeps
// them: the host writes these bytes and the effect unflattens them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "composition_file.hpp"
#include "host_params.h"

namespace render_tool {

// Which of the three values an arbitrary-data parameter holds, told by its arbitrary id,
// which the effect never changes.
enum class ArbKind { Graph, Gradient, Text, Unknown };
ArbKind arb_kind(const PF_ParamDef& def);

// Width graph, format version 2: u32 version, u32 byte count, 112-byte points, a zero byte.
std::vector<uint8_t> graph_bytes(const std::vector<sim::GraphPoint>& points);
// Colour gradient: u32 byte count, 24-byte stops, a zero byte.
std::vector<uint8_t> gradient_bytes(const std::vector<sim::GradientStop>& stops);
// Light-name text: 64 bytes, the text (at most 63 bytes) and zeros. Empty when the text is
// too long or holds a zero byte.
std::vector<uint8_t> text_bytes(const std::string& text);

// The other way: the points and the stops the bytes hold; empty when they hold none or
// are too short for what they announce.
std::vector<sim::GraphPoint> graph_points(const std::vector<uint8_t>& bytes);
std::vector<sim::GradientStop> gradient_stops(const std::vector<uint8_t>& bytes);
// The light-name text: the bytes up to the first zero, at most 63.
std::string text_of(const std::vector<uint8_t>& bytes);

}  // namespace render_tool
