/*
 * Parses the tool's command line with CLI11 into Options. Parser builds the app with its own help
 * layout and option callbacks that check each value as it is read and throw CLI11 validation
 * errors. parse_options turns CLI11's exceptions into one-line messages and then checks what CLI11
 * is not told: unknown options, --list-params alone, exactly two files, and --exr-type only for an
 * .exr output. usage and usage_line write help text from the same definitions, and numbered_path
 * names each file of a --frames run.
 */
#include "render_options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "output_path.hpp"
#include "word_list.hpp"

namespace render_tool {

namespace {

// A range long enough for any composition, short enough that a typo cannot start a
// render of billions of frames.
constexpr int64_t kMaxFrames = 1000000;

// `too_large`, when given, is set for a whole number too large for the tool to hold.
std::optional<int64_t> parse_integer(const std::string& text, bool* too_large = nullptr) {
    // The whole text must be a base-10 integer. too_large is set only when the text reads to its
    // end but overflows, so "99999999999999999999x" is plainly not a number.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (too_large) *too_large = errno == ERANGE && *end == '\0';
    if (errno != 0 || *end != '\0') return std::nullopt;
    return value;
}

// A frame number is a whole number, 0 or more; one too large to hold is said as such.
void check_frame_number(const std::string& option, const std::string& text, std::optional<int64_t> n,
                        bool too_large) {
    // Tested first, since the value is empty in that case too.
    if (too_large)
        throw CLI::ValidationError(option, text + " is too large for a frame number");
    if (!n || *n < 0) throw CLI::ValidationError(option, "needs a frame number (0 or more), not \"" + text + "\"");
}

std::optional<double> parse_number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "A-B" or "A:B" with A <= B, both not negative; each refusal says which of these fails.
FrameRange parse_range(const std::string& text) {
    // The search starts at 1 so a leading minus is not taken as the split: "-3-5" splits after
    // "-3", which is then refused as negative rather than read as an empty first frame.
    const size_t split = text.find_first_of(":-", 1);
    if (split == std::string::npos)
        throw CLI::ValidationError("--frames", "needs a range FIRST-LAST of frame numbers, not \"" + text + "\"");
    bool first_too_large = false, last_too_large = false;
    const std::string first_text = text.substr(0, split), last_text = text.substr(split + 1);
    const auto first = parse_integer(first_text, &first_too_large);
    const auto last = parse_integer(last_text, &last_too_large);
    check_frame_number("--frames", first_text, first, first_too_large);
    check_frame_number("--frames", last_text, last, last_too_large);
    if (*last < *first)
        throw CLI::ValidationError("--frames", "the range " + text + " ends before it starts: give FIRST-LAST, "
                                               "FIRST <= LAST");
    // The difference is one less than the count: 0-999999 holds 1000000 frames and passes;
    // 0-1000000 is refused as holding 1000001.
    if (*last - *first >= kMaxFrames)
        throw CLI::ValidationError("--frames", "the range " + text + " holds " + std::to_string(*last - *first + 1) +
                                               " frames; one run renders at most " + std::to_string(kMaxFrames));
    return FrameRange{*first, *last};
}

std::string padded(int64_t value, size_t digits) {
    std::string text = std::to_string(value);
    // Longer numbers are left as they are, never cut.
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

// An option's value read by `read`, which is empty for a value it refuses; `need` then
// says what the option takes.
template <typename T, typename Read>
std::function<void(const std::string&)> store(std::optional<T>& out, const std::string& name, Read read,
                                              const std::string& need) {
    // The callback holds `out` by reference, so the Options it writes must outlive the app; Parser
    // owns both. The read value is cast to T, e.g. an int64 bit depth to the option's own type.
    return [&out, name, read, need](const std::string& text) {
        const auto value = read(text);
        if (!value) throw CLI::ValidationError(name, "needs " + need + ", not \"" + text + "\"");
        out = static_cast<T>(*value);
    };
}

std::function<void(const std::string&)> store_path(std::string& out, const std::string& name,
                                                   const std::string& need) {
    return [&out, name, need](const std::string& text) {
        if (text.empty()) throw CLI::ValidationError(name, "needs " + need);
        out = text;
    };
}

// The help text as this tool has always laid it out: the usage line, the options with a
// value placeholder each and their descriptions, and the exit codes.
class HelpLayout : public CLI::Formatter {
public:
    HelpLayout() { column_width(21); }

    // Options in the empty group are left out, which hides the positional files.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
        std::string text = "usage: " + name + " [options] COMPOSITION.json OUTPUT.png|OUTPUT.exr\n       " + name +
                           " --list-params [--module PATH]\n" + app->get_description() + "\n\n";
        for (const CLI::Option* option : app->get_options())
            if (!option->get_group().empty()) text += make_option(option, false);
        return text + "\n" + app->get_footer() + "\n";
    }
    std::string make_option_name(const CLI::Option* option, bool) const override {
        std::string names = option->get_name(false, true);
        // "-q,--quiet" becomes "-q, --quiet"; the search resumes two past the comma to skip the
        // space just put in.
        for (size_t comma = names.find(','); comma != std::string::npos; comma = names.find(',', comma + 2))
            names.insert(comma + 1, " ");
        return names;
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        // Flags have no type name, so they get no placeholder.
        const std::string placeholder = option->get_type_name();
        return placeholder.empty() ? "" : " " + placeholder;
    }
};

struct Parser {
    Options options;
    std::vector<std::string> positional;
    CLI::App app{"Renders frames of a composition file through the Zarnic Pro plug-in module."};

    Parser() {
        // With no arguments this removes CLI11's own help flag, which would end the parse with an
        // exception; the flag added later only sets options.help.
        app.set_help_flag();  // -h is an ordinary flag here: the help goes out after the parse
        app.allow_extras();   // unknown options are named by parse_options
        app.formatter(std::make_shared<HelpLayout>());
        app.footer(
            "Exits with 0 when every frame was rendered and written, 1 on any failure, 2 on a\n"
            "usage error.");
        add_frame_choice();
        add_files();
        app.add_flag("-q,--quiet", options.quiet, "no progress lines");
        app.add_flag("--list-params", options.list_params,
                     "lists every parameter a composition file can set (index, name,\n"
                     "type, range, default, popup choices) in Markdown, and exits");
        app.add_flag("-h,--help", options.help, "this text");
        app.add_option("files", positional)->group("");
    }

    void add_frame_choice() {
        CLI::Option* time = app.add_option_function<std::string>(
            "--time", store(options.time, "--time", parse_number, "a number of seconds"),
            "the frame at this composition time (default 0)");
        time->type_name("SECONDS");
        CLI::Option* frame = app.add_option_function<std::string>(
            "--frame",
            [this](const std::string& text) {
                bool too_large = false;
                const auto n = parse_integer(text, &too_large);
                check_frame_number("--frame", text, n, too_large);
                options.frame = *n;
            },
            "frame N at the composition's frame rate");
        frame->type_name("N");
        CLI::Option* frames = app.add_option_function<std::string>(
            "--frames", [this](const std::string& text) { options.frames = parse_range(text); },
            "frames A to B as numbered files: a run of # in OUTPUT takes the\n"
            "number (out_###.png), else _NNNN goes before the extension, padded\n"
            "to B's digits where B has more; a range past the composition's end\n"
            "is refused");
        frames->type_name("A-B");
        // Any pair of the three raises ExcludesError, which parse_options turns into one message.
        time->excludes(frame)->excludes(frames);
        frame->excludes(frames);
        app.add_option_function<std::string>(
               "--bit-depth",
               store(options.bit_depth, "--bit-depth",
                     [](const std::string& t) {
                         const auto n = parse_integer(t);
                         // Any other whole number is refused as if it were not a number.
                         return n && (*n == 8 || *n == 16 || *n == 32) ? n : std::nullopt;
                     },
                     "8, 16 or 32"),
               "8, 16 or 32 bits per channel for the render (default 8); 8-bit\n"
               "renders are written as 8-bit PNG, 16- and 32-bit ones as 16-bit\n"
               "(clamped to 0..1); an .exr OUTPUT keeps a 32-bit render's values\n"
               "and takes 8- and 16-bit ones on the float scale (white is 1)")
            ->type_name("BITS");
        app.add_option_function<std::string>(
               "--exr-type",
               [this](const std::string& text) {
                   if (text != "half" && text != "float")
                       throw CLI::ValidationError("--exr-type", "needs half or float, not \"" + text + "\"");
                   options.exr_half = text == "half";
                   // Kept so parse_options can refuse it for an output that is not .exr.
                   options.exr_type_given = true;
               },
               "the channels of an .exr OUTPUT: half or float (default float)")
            ->type_name("TYPE");
    }

    void add_files() {
        app.add_option_function<std::string>(
               "--input", store_path(options.input, "--input", "the path of a PNG image"),
               "the pixels of the layer the effect sits on, a PNG image of the\n"
               "composition's size (default: transparent); the output shows them\n"
               "only when the layer has no paths to stroke, else the strokes alone")
            ->type_name("IMAGE.png");
        app.add_option_function<std::string>(
               "--module", store_path(options.module, "--module", "the path of the plug-in module"),
               "the plug-in module (default: ZarnicPro.so beside this tool)")
            ->type_name("PATH");
    }
};

ParsedOptions failed(std::string error) { return ParsedOptions{std::nullopt, std::move(error)}; }

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
    Parser parser;
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        parser.app.parse(reversed);
    } catch (const CLI::ExcludesError&) {
        return failed("give at most one of --time, --frame and --frames");
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string what = e.what();
        // Keeps only the text before the first colon of CLI11's message and says that it needs a
        // value.
        return failed(what.substr(0, what.find(':')) + " needs a value");
    } catch (const CLI::ParseError& e) {
        return failed(e.what());
    }
    for (const std::string& extra : parser.app.remaining())
        if (extra.size() > 1 && extra[0] == '-') return failed("unknown option " + extra);
    Options& options = parser.options;
    // Help is returned before the file count is checked, so --help needs no files.
    if (options.help) return ParsedOptions{options, ""};
    if (options.list_params) {
        // The reference is the same whatever a render would be given: an option for one is
        // a mistake, not something to pass over.
        std::vector<std::string> given;
        for (const char* option : {"--time", "--frame", "--frames", "--bit-depth", "--exr-type", "--input", "--quiet"})
            if (parser.app.count(option) > 0) given.push_back(option);
        if (!parser.positional.empty()) given.push_back(parser.positional.size() == 1 ? "the file" : "the files");
        if (!given.empty())
            return failed("--list-params prints the parameter reference and renders nothing: leave out " +
                          sim::word_list(given, "and"));
        return ParsedOptions{options, ""};
    }
    // Exactly two files: the composition first, then the output.
    if (parser.positional.size() != 2) return failed("give one composition file and one output file (.png or .exr)");
    options.composition = parser.positional[0];
    options.output = parser.positional[1];
    // An option that would change nothing is a mistake to say, not to pass over. An output
    // of no known type is refused for that, later.
    const auto type = file_type_of(options.output);
    // An output of no known type passes here.
    if (options.exr_type_given && type && *type != FileType::Exr)
        return failed("--exr-type sets the channels of an .exr output; " + options.output + " is not one");
    return ParsedOptions{options, ""};
}

std::string usage(const std::string& program) {
    // A fresh Parser, so the help lists the same options the parse reads.
    Parser parser;
    parser.app.name(program);
    return parser.app.help();
}

std::string usage_line(const std::string& program) {
    return "usage: " + program + " [options] COMPOSITION.json OUTPUT.png|OUTPUT.exr (" + program +
           " --help lists the options)\n";
}

// Pads to the longer of the run of # and the last frame's digits: "out_###.png", frame 7, last 120
// gives "out_007.png"; last 1200 gives "out_0007.png". Without #, at least four digits:
// "shot.png", frame 7, last 20 gives "shot_0007.png". Only the file name is searched, and only its
// first run of #.
std::string numbered_path(const std::string& pattern, int64_t frame, int64_t last_frame) {
    const size_t last_digits = std::to_string(last_frame).size();
    const std::filesystem::path path(pattern);
    const std::string name = path.filename().string();
    const size_t hash = name.find('#');
    std::string numbered;
    if (hash != std::string::npos) {
        size_t run = hash;
        while (run < name.size() && name[run] == '#') ++run;
        numbered = name.substr(0, hash) + padded(frame, std::max(run - hash, last_digits)) + name.substr(run);
    } else {
        numbered =
            path.stem().string() + "_" + padded(frame, std::max<size_t>(4, last_digits)) + path.extension().string();
    }
    return (path.parent_path() / numbered).string();
}

}  // namespace render_tool
