#include "render_options.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace render_tool {

namespace {

// A range long enough for any composition, short enough that a typo cannot start a
// render of billions of frames.
constexpr int64_t kMaxFrames = 1000000;

std::optional<int64_t> parse_integer(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return value;
}

std::optional<double> parse_number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "A-B" or "A:B" with A <= B, both not negative.
std::optional<FrameRange> parse_range(const std::string& text) {
    const size_t split = text.find_first_of(":-", 1);
    if (split == std::string::npos) return std::nullopt;
    const auto first = parse_integer(text.substr(0, split));
    const auto last = parse_integer(text.substr(split + 1));
    if (!first || !last || *first < 0 || *last < *first || *last - *first >= kMaxFrames) return std::nullopt;
    return FrameRange{*first, *last};
}

std::string padded(int64_t value, size_t digits) {
    std::string text = std::to_string(value);
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> positional;
    auto fail = [](std::string error) { return ParsedOptions{std::nullopt, std::move(error)}; };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) return false;
            out = arguments[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            options.help = true;
        } else if (a == "-q" || a == "--quiet") {
            options.quiet = true;
        } else if (a == "--time") {
            if (!value(v) || !parse_number(v)) return fail("--time needs a number of seconds");
            options.time = parse_number(v);
        } else if (a == "--frame") {
            if (!value(v) || !parse_integer(v) || *parse_integer(v) < 0)
                return fail("--frame needs a frame number (0 or more)");
            options.frame = parse_integer(v);
        } else if (a == "--frames") {
            if (!value(v) || !parse_range(v))
                return fail("--frames needs a range FIRST-LAST of frame numbers, FIRST <= LAST");
            options.frames = parse_range(v);
        } else if (a == "--bit-depth") {
            const auto depth = value(v) ? parse_integer(v) : std::nullopt;
            if (!depth || (*depth != 8 && *depth != 16 && *depth != 32)) return fail("--bit-depth needs 8, 16 or 32");
            options.bit_depth = static_cast<int>(*depth);
        } else if (a == "--input") {
            if (!value(v) || v.empty()) return fail("--input needs the path of a PNG image");
            options.input = v;
        } else if (a == "--module") {
            if (!value(v) || v.empty()) return fail("--module needs the path of the plug-in module");
            options.module = v;
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (options.help) return ParsedOptions{options, ""};
    if (positional.size() != 2) return fail("give one composition file and one output PNG path");
    options.composition = positional[0];
    options.output = positional[1];
    const int chosen = (options.time ? 1 : 0) + (options.frame ? 1 : 0) + (options.frames ? 1 : 0);
    if (chosen > 1) return fail("give at most one of --time, --frame and --frames");
    return ParsedOptions{options, ""};
}

std::string usage(const std::string& program) {
    return "usage: " + program + " [options] COMPOSITION.json OUTPUT.png\n"
           "Renders frames of a composition file through the Zarnic Pro plug-in module.\n"
           "\n"
           "  --time SECONDS     the frame at this composition time (default 0)\n"
           "  --frame N          frame N at the composition's frame rate\n"
           "  --frames A-B       frames A to B as numbered files: a run of # in OUTPUT takes the\n"
           "                     number (out_###.png), else _NNNN goes before the extension\n"
           "  --bit-depth 8|16|32  bits per channel of the render (default: the composition's);\n"
           "                     8-bit renders are written as 8-bit PNG, the others as 16-bit\n"
           "  --input IMAGE.png  the pixels of the layer the effect sits on, the composition's\n"
           "                     size (default: transparent); frames without strokes show them\n"
           "  --module PATH      the plug-in module (default: ZarnicPro.so beside this tool)\n"
           "  -q, --quiet        no progress lines\n"
           "  -h, --help         this text\n"
           "\n"
           "Exits with 0 when every frame was rendered and written, 1 on any failure, 2 on a\n"
           "usage error.\n";
}

std::string numbered_path(const std::string& pattern, int64_t frame) {
    const std::filesystem::path path(pattern);
    const std::string name = path.filename().string();
    const size_t hash = name.find('#');
    std::string numbered;
    if (hash != std::string::npos) {
        size_t run = hash;
        while (run < name.size() && name[run] == '#') ++run;
        numbered = name.substr(0, hash) + padded(frame, run - hash) + name.substr(run);
    } else {
        numbered = path.stem().string() + "_" + padded(frame, 4) + path.extension().string();
    }
    return (path.parent_path() / numbered).string();
}

}  // namespace render_tool
