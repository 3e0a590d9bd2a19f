/*
 * Lays out the gradient editor's six buttons in two rows of three under the bar and runs the one
 * that is clicked. HandleButtonClick copies and sorts the stops and captures their colours. It
 * then lets the chosen action rewrite the copy and hands it back, so the stops always come out
 * sorted by position. The paste button turns clipboard color elements into evenly spaced stops
 * through ParseAdobeColorXML, which ExtractAttribute and the channel readers serve.
 * NoPaletteMessage builds the warning when nothing usable is found.
 */
#include "GradientButtons.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "ArbGradient.hpp"
#include "GradientDrawUtils.hpp"
#include "GradientProcess.hpp"
#include "ParamIndex.hpp"
#include "WarningBox.hpp"
#include "host_param_utils.h"
#include "host_suite_handler.h"
#include "platform.hpp"

namespace {

// Pixels between neighbouring buttons, both across and down.
constexpr float kButtonGap = 5.0f;
constexpr int kButtonCount = 6;
constexpr std::size_t kShownClipboardBytes = 200;
constexpr const char* kPasteTitle = "Paste Palette";
constexpr const char* kNoTextMessage =
    "No text found on clipboard.\n\nCopy an Adobe Color XML palette to use this feature.";
constexpr int kMaxChannel = 255;

}  // namespace

DRAWBOT_RectF32 GradientButtonRect(const DRAWBOT_RectF32& bar, int index) {
    const DRAWBOT_RectF32 b = GetButtonRectFromGradRect(bar);
    // Index 4 is row 1, column 1: one button width plus the gap right of the first button, and one
    // height plus the gap below it.
    const int row = index / 3, column = index % 3;
    return {b.left + static_cast<float>(column) * (b.width + kButtonGap),
            b.top + static_cast<float>(row) * (b.height + kButtonGap), b.width, b.height};
}

int GradientButtonAt(const DRAWBOT_RectF32& bar, float x, float y) {
    // Each button's rectangle is rebuilt for every test; the first one holding the point is
    // returned.
    for (int i = 0; i < kButtonCount; ++i)
        if (RectContains(GradientButtonRect(bar, i), x, y)) return i;
    return -1;
}

std::string ExtractAttribute(std::string_view element, std::string_view name) {
    // The apostrophe form is tried first; an attribute found with it but left unclosed returns
    // empty without the double-quote form being tried.
    for (char quote : {'\'', '"'}) {
        // The leading space and the equals sign keep a search for r from matching inside rgb= or a
        // name ending in r.
        std::string key = " ";
        key.append(name);
        key += '=';
        key += quote;
        const std::size_t at = element.find(key);
        if (at == std::string_view::npos) continue;
        const std::size_t start = at + key.size();
        const std::size_t end = element.find(quote, start);
        if (end == std::string_view::npos) return {};
        return std::string(element.substr(start, end - start));
    }
    return {};
}

namespace {

// A decimal channel: white space, a sign and digits, read up to the first other byte and
// clamped to 0..255 (so that no value, however long, overflows). False without digits.
bool read_decimal_channel(std::string_view text, int& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t first_digit = i;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), kMaxChannel + 1);
    if (i == first_digit) return false;
    // A negative number becomes 0, so -40 reads as 0.
    value = negative ? 0 : static_cast<int>(std::min<int64_t>(magnitude, kMaxChannel));
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Six hexadecimal digits as red, green and blue.
bool read_hex_color(std::string_view text, int rgb[3]) {
    // No prefix is allowed: #FF0000 has seven characters and is refused, while FF0000 gives 255,
    // 0, 0.
    if (text.size() != 6) return false;
    for (int k = 0; k < 3; ++k) {
        const int hi = hex_digit(text[2 * k]), lo = hex_digit(text[2 * k + 1]);
        if (hi < 0 || lo < 0) return false;
        rgb[k] = hi * 16 + lo;
    }
    return true;
}

bool element_color(std::string_view element, int rgb[3]) {
    const std::string r = ExtractAttribute(element, "r"), g = ExtractAttribute(element, "g"),
                      b = ExtractAttribute(element, "b");
    // The decimal form is used whenever all three attributes are present; if one is unreadable the
    // element fails without falling back to rgb.
    if (!r.empty() && !g.empty() && !b.empty())
        return read_decimal_channel(r, rgb[0]) && read_decimal_channel(g, rgb[1]) && read_decimal_channel(b, rgb[2]);
    return read_hex_color(ExtractAttribute(element, "rgb"), rgb);
}

// The color elements of a text, in order. An element runs from "<color" to the first "/>"
// after it, or, when none follows anywhere, to the first ">".
std::vector<std::string_view> color_elements(std::string_view text) {
    std::vector<std::string_view> elements;
    // Once no "/>" follows a position, none follows any later one: remembered, so that a
    // text of many unclosed elements is still scanned once.
    bool slash_close_left = true;
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = text.find("<color", pos);
        if (start == std::string_view::npos) break;
        std::size_t end = std::string_view::npos;
        std::size_t end_length = 0;
        if (slash_close_left) {
            end = text.find("/>", start);
            end_length = 2;
            if (end == std::string_view::npos) slash_close_left = false;
        }
        // Without a later /> the element ends at the next >, so <color rgb='FF0000'> still counts.
        if (end == std::string_view::npos) {
            end = text.find('>', start);
            end_length = 1;
        }
        // A <color with no > anywhere after it ends the scan.
        if (end == std::string_view::npos) break;
        elements.push_back(text.substr(start, end + end_length - start));
        // Scanning resumes after the end mark, so elements never overlap.
        pos = end + end_length;
    }
    return elements;
}

}  // namespace

bool ParseAdobeColorXML(std::string_view text, std::vector<ArbGradientPt>& stops) {
    stops.clear();
    const std::vector<std::string_view> elements = color_elements(text);
    const std::size_t n = elements.size();
    for (std::size_t k = 0; k < n; ++k) {
        int rgb[3] = {0, 0, 0};
        if (!element_color(elements[k], rgb)) continue;
        // Positions follow each element's place among all elements. With three elements the stops
        // sit at 0, 0.5 and 1; if the middle one is unreadable, only 0 and 1 remain. A lone
        // element goes to 0.
        const double position = n >= 2 ? static_cast<double>(k) / static_cast<double>(n - 1) : 0.0;
        stops.push_back({position, 1.0f, rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f});
    }
    return n > 0 && !stops.empty();
}

std::string NoPaletteMessage(std::string_view clipboard) {
    std::string message = "No valid Adobe Color XML found on clipboard.\n\nClipboard contents:\n";
    if (clipboard.size() <= kShownClipboardBytes) {
        message.append(clipboard);
        return message;
    }
    // Back off to the start of a character, so that the box never shows half of one. A
    // character has at most three continuation bytes; a longer run is no text, cut as it is.
    const auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(clipboard[at]) & 0xC0) == 0x80; };
    // If bytes 199 and 200 form one two-byte character, byte 200 is a continuation byte, the cut
    // moves to 199 and 199 bytes are shown.
    std::size_t cut = kShownClipboardBytes;
    while (cut > kShownClipboardBytes - 3 && continuation(cut)) --cut;
    if (continuation(cut)) cut = kShownClipboardBytes;
    message.append(clipboard.substr(0, cut));
    message += "...";
    return message;
}

namespace {

using Colors = std::vector<GradientArgb>;

void shift_left(std::vector<ArbGradientPt>& s, const Colors& c) {
    const std::size_t n = s.size();
    // Each stop takes the colour of the stop after it, and the last takes the first's. Colours A,
    // B, C become B, C, A while positions stay.
    for (std::size_t i = 0; i < n; ++i) set_argb(s[i], c[(i + 1) % n]);
}

void shift_right(std::vector<ArbGradientPt>& s, const Colors& c) {
    const std::size_t n = s.size();
    // The other way round: A, B, C become C, A, B.
    for (std::size_t i = 0; i < n; ++i) set_argb(s[i], c[(i + n - 1) % n]);
}

void reverse_colors(std::vector<ArbGradientPt>& s, const Colors& c) {
    const std::size_t n = s.size();
    // Positions keep their places and only the colours swap ends; an empty list is left as it is.
    for (std::size_t i = 0; i < n; ++i) set_argb(s[i], c[n - 1 - i]);
}

void next_color_space(PF_InData* in_data, PF_ParamDef** params) {
    PF_ParamDef* def = params ? params[PARAM_COLOR_SPACE] : nullptr;
    if (!def) return;
    const A_long v = def->u.pd.value;
    // Any value, also one outside 1..3, lands on a valid choice.
    const A_long next = ((v % 3) + 3) % 3 + 1;
    PF_ParamDef copy = *def;
    copy.u.pd.value = next;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    // The control is updated through a copy so the panel shows the new choice; the live definition
    // is then changed and flagged as well.
    suites.ParamUtilsSuite3()->PF_UpdateParamUI(in_data->effect_ref, PARAM_COLOR_SPACE, &copy);
    def->u.pd.value = next;
    def->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

void paste_palette(std::vector<ArbGradientPt>& s) {
    std::string text;
    // Either failure here or below shows a warning and leaves the stops untouched.
    if (!GetClipboardText(text) || text.empty()) {
        ShowWarningBox(kPasteTitle, kNoTextMessage);
        return;
    }
    std::vector<ArbGradientPt> parsed;
    if (!ParseAdobeColorXML(text, parsed) || parsed.empty()) {
        ShowWarningBox(kPasteTitle, NoPaletteMessage(text));
        return;
    }
    s = std::move(parsed);
}

void reset(PF_ParamDef** params, std::vector<ArbGradientPt>& s) {
    // The default table is copied back to front, and the colour space is set straight to choice 3
    // with the change flagged.
    s.assign(defaultGrad.rbegin(), defaultGrad.rend());
    if (PF_ParamDef* def = params ? params[PARAM_COLOR_SPACE] : nullptr) {
        def->u.pd.value = 3;
        def->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
}

}  // namespace

bool HandleButtonClick(PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef** params, DRAWBOT_PointF32 point,
                       DRAWBOT_RectF32 bar, std::vector<ArbGradientPt>& stops) {
    const int button = GradientButtonAt(bar, point.x, point.y);
    if (button < 0) return false;
    // Working on a sorted copy makes the colour shifts follow position order, whatever order the
    // stops arrived in.
    std::vector<ArbGradientPt> s = stops;
    sort_gradient(s);
    Colors colors;
    // Colours are captured before any action runs, so each shift reads the old colours while
    // writing the new ones.
    for (const ArbGradientPt& stop : s) colors.push_back(argb_of(stop));
    const bool has_stops = !s.empty();
    switch (button) {
        case 0: if (has_stops) shift_left(s, colors); break;
        case 1: if (has_stops) shift_right(s, colors); break;
        case 2: reverse_colors(s, colors); break;
        // The colour-space button leaves the stops as they were, apart from the sorting.
        case 3: next_color_space(in_data, params); break;
        case 4: paste_palette(s); break;
        case 5: reset(params, s); break;
        default: break;
    }
    // The sorted copy replaces the caller's stops for every button, even one that changed nothing
    // else.
    stops = std::move(s);
    return true;
}
