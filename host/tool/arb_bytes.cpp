/*
 * Writes and reads the byte layouts of the effect's width graph, gradient and light-name values.
 * Graph and gradient bytes start with the byte count of their fixed-size records, the graph after
 * a version word, and end with one zero byte. The text is a fixed 64-byte block. get and put copy
 * fields with memcpy at byte offsets, so no alignment is needed and the machine's byte order is
 * used. The readers check the stated count against the buffer's size before they read any record.
 */
#include "arb_bytes.hpp"

#include <algorithm>
#include <cstring>

namespace render_tool {

namespace {

// Sizes of one graph point record, one gradient stop record and the whole text block.
constexpr size_t kGraphPointBytes = 112;
constexpr size_t kGradientStopBytes = 24;
constexpr size_t kTextBytes = 64;

// The arbitrary ids that arb_kind matches against a parameter's arb_d.id.
constexpr A_short kGraphArbId = 11;
constexpr A_short kGradientArbId = 39;
constexpr A_short kTextArbId = 136;

template <typename T>
T get(const std::vector<uint8_t>& in, size_t at) {
    T value;
    std::memcpy(&value, in.data() + at, sizeof value);
    return value;
}

template <typename T>
void put(std::vector<uint8_t>& out, size_t at, T value) {
    // Little-endian on this machine, as the stored forms are.
    std::memcpy(out.data() + at, &value, sizeof value);
}

}  // namespace

ArbKind arb_kind(const PF_ParamDef& def) {
    if (def.param_type != PF_Param_ARBITRARY_DATA) return ArbKind::Unknown;
    switch (def.u.arb_d.id) {
        case kGraphArbId: return ArbKind::Graph;
        case kGradientArbId: return ArbKind::Gradient;
        case kTextArbId: return ArbKind::Text;
        default: return ArbKind::Unknown;
    }
}

std::vector<uint8_t> graph_bytes(const std::vector<sim::GraphPoint>& points) {
    const size_t count = points.size() * kGraphPointBytes;
    // An 8-byte header, the records and a trailing zero byte: two points take 8 + 224 + 1 = 233
    // bytes.
    std::vector<uint8_t> out(8 + count + 1, 0);
    put<uint32_t>(out, 0, 2);
    // The count is in bytes, not points: two points store 224.
    put<uint32_t>(out, 4, static_cast<uint32_t>(count));
    for (size_t i = 0; i < points.size(); ++i) {
        const sim::GraphPoint& p = points[i];
        const size_t at = 8 + i * kGraphPointBytes;
        // Offsets 0 to 47 of the record hold these six doubles in this order.
        const double vertex[6] = {p.x, p.y, p.in_x, p.in_y, p.out_x, p.out_y};
        std::memcpy(out.data() + at, vertex, sizeof vertex);
        put<int32_t>(out, at + 48, -1);          // reserved
        put<double>(out, at + 56, p.x);          // copy of x
        put<double>(out, at + 64, p.y);          // copy of y
        put<double>(out, at + 72, p.in_x);       // the user's handles are the ones given
        put<double>(out, at + 80, p.in_y);
        put<double>(out, at + 88, p.out_x);
        put<double>(out, at + 96, p.out_y);
        // Bytes 105 to 111 of each record keep the zeros the vector was filled with.
        out[at + 104] = p.linear ? 1 : 0;
    }
    return out;
}

std::vector<uint8_t> gradient_bytes(const std::vector<sim::GradientStop>& stops) {
    const size_t count = stops.size() * kGradientStopBytes;
    std::vector<uint8_t> out(4 + count + 1, 0);
    put<uint32_t>(out, 0, static_cast<uint32_t>(count));
    for (size_t i = 0; i < stops.size(); ++i) {
        const sim::GradientStop& s = stops[i];
        const size_t at = 4 + i * kGradientStopBytes;
        put<double>(out, at, s.position);
        // Channels are narrowed to float; position stays a double.
        put<float>(out, at + 8, static_cast<float>(s.alpha));
        put<float>(out, at + 12, static_cast<float>(s.red));
        put<float>(out, at + 16, static_cast<float>(s.green));
        put<float>(out, at + 20, static_cast<float>(s.blue));
    }
    return out;
}

std::vector<uint8_t> text_bytes(const std::string& text) {
    // At most 63 bytes, so at least one zero follows the text in the block. A zero inside the text
    // would cut it short when read back, so such text is refused.
    if (text.size() >= kTextBytes || text.find('\0') != std::string::npos) return {};
    std::vector<uint8_t> out(kTextBytes, 0);
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

std::string text_of(const std::vector<uint8_t>& bytes) {
    // The effect reads at most 63 bytes, up to the first zero.
    const size_t end = std::min<size_t>(bytes.size(), kTextBytes - 1);
    // Stops at the first zero within the first 63 bytes, or after 63 bytes: a 64-byte block with
    // no zero gives 63 characters.
    const auto zero = std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end), 0);
    return std::string(bytes.begin(), zero);
}

std::vector<sim::GraphPoint> graph_points(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 8) return {};
    const size_t count = get<uint32_t>(bytes, 4);
    // A count that is not a whole number of records, or that runs past the buffer, gives no
    // points; the trailing zero byte is not needed for reading.
    if (count % kGraphPointBytes != 0 || bytes.size() < 8 + count) return {};
    std::vector<sim::GraphPoint> points(count / kGraphPointBytes);
    for (size_t i = 0; i < points.size(); ++i) {
        const size_t at = 8 + i * kGraphPointBytes;
        sim::GraphPoint& p = points[i];
        p.x = get<double>(bytes, at);
        p.y = get<double>(bytes, at + 8);
        // The handles are read at 72 to 96, not at 16 to 40; x and y come from the first copies,
        // at 0 and 8.
        p.in_x = get<double>(bytes, at + 72);
        p.in_y = get<double>(bytes, at + 80);
        p.out_x = get<double>(bytes, at + 88);
        p.out_y = get<double>(bytes, at + 96);
        p.linear = bytes[at + 104] != 0;
    }
    return points;
}

std::vector<sim::GradientStop> gradient_stops(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4) return {};
    const size_t count = get<uint32_t>(bytes, 0);
    // Same checks as for the graph: whole 24-byte stops that lie inside the buffer, else no stops.
    if (count % kGradientStopBytes != 0 || bytes.size() < 4 + count) return {};
    std::vector<sim::GradientStop> stops(count / kGradientStopBytes);
    for (size_t i = 0; i < stops.size(); ++i) {
        const size_t at = 4 + i * kGradientStopBytes;
        sim::GradientStop& s = stops[i];
        s.position = get<double>(bytes, at);
        s.alpha = get<float>(bytes, at + 8);
        s.red = get<float>(bytes, at + 12);
        s.green = get<float>(bytes, at + 16);
        s.blue = get<float>(bytes, at + 20);
    }
    return stops;
}

}  // namespace render_tool
