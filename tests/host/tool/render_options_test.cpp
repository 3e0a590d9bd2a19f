/*
 * Checks the render tool's command line, how output files are numbered, and the progress lines it
 * prints. parse_options returns either the options or an error string that the cases search by
 * fragment. numbered_path puts a frame number into the output pattern, widened to the last frame
 * of a range. Progress writes one line per frame started to its stream, unless it is quiet. It
 * uses format_seconds and format_duration for the times, which are also checked on their own.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "render_options.hpp"
#include "render_progress.hpp"

namespace {

using render_tool::parse_options;

// The two files may follow the options. Any option not given keeps its default, as o.time staying
// empty shows.
TEST(RenderOptions, ReadsEachOption) {
    const auto parsed = parse_options({"--frames", "3-12", "--bit-depth", "16", "--module", "/m/Z.so", "-q", "--input", "layer.png",
                                       "comp.json", "out/frame.png"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ(o.composition, "comp.json");
    EXPECT_EQ(o.output, "out/frame.png");
    ASSERT_TRUE(o.frames);
    EXPECT_EQ(o.frames->first, 3);
    EXPECT_EQ(o.frames->last, 12);
    EXPECT_EQ(o.bit_depth, 16);
    EXPECT_EQ(o.module, "/m/Z.so");
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.input, "layer.png");
    EXPECT_FALSE(o.time);

    const auto timed = parse_options({"c.json", "o.png", "--time", "0.5"});
    ASSERT_TRUE(timed.options) << timed.error;
    EXPECT_DOUBLE_EQ(*timed.options->time, 0.5);
    // A colon works as the range separator too, and "4:4" is a range of one frame. --help and
    // --list-params parse without any files. --frame holds 99999999999, which is more than 32
    // bits.
    EXPECT_EQ(parse_options({"--frames", "4:4", "c.json", "o.png"}).options->frames->last, 4);
    EXPECT_TRUE(parse_options({"--help"}).options->help);
    EXPECT_TRUE(parse_options({"--list-params"}).options->list_params);
    EXPECT_EQ(parse_options({"--list-params", "--module", "/m/Z.so"}).options->module, "/m/Z.so");
    EXPECT_EQ(parse_options({"--frame", "99999999999", "c.json", "o.png"}).options->frame, 99999999999);
    EXPECT_FALSE(o.exr_half);
    // "half" sets exr_half and "float" clears it. Either one needs an .exr output, as a case below
    // shows.
    EXPECT_TRUE(parse_options({"--exr-type", "half", "c.json", "o.exr"}).options->exr_half);
    EXPECT_FALSE(parse_options({"--exr-type", "float", "c.json", "o.exr"}).options->exr_half);
}

TEST(RenderOptions, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Range sizes count both ends: 0-99999999 holds 100000000 frames and 0-99999999999 holds
    // 100000000000, both past the cap of 1000000. 99999999999999999999 is beyond a signed 64-bit
    // integer, so it is called too large. --time refuses "nan" as well as words, and --time with
    // --frame is refused as more than one choice of frames.
    const Case cases[] = {
        {{"c.json"}, "one composition file and one output"},
        {{"c.json", "o.png", "extra"}, "one composition file and one output"},
        {{"--time", "soon", "c.json", "o.png"}, "--time"},
        {{"--time", "nan", "c.json", "o.png"}, "--time"},
        {{"--frame", "-1", "c.json", "o.png"}, "--frame"},
        {{"--frames", "9-3", "c.json", "o.png"}, "--frames"},
        {{"--frames", "3", "c.json", "o.png"}, "--frames"},
        {{"--frames", "0-99999999", "c.json", "o.png"}, "--frames"},
        {{"--bit-depth", "12", "c.json", "o.png"}, "--bit-depth"},
        {{"--bit-depth"}, "--bit-depth"},
        {{"--exr-type", "double", "c.json", "o.exr"}, "--exr-type: needs half or float"},
        // Nothing for it to set in a PNG file.
        {{"--exr-type", "half", "c.json", "o.png"}, "--exr-type sets the channels of an .exr output; o.png is not one"},
        {{"--colour", "c.json", "o.png"}, "unknown option --colour"},
        {{"--time", "1", "--frame", "2", "c.json", "o.png"}, "at most one"},
        // Each part of a range is judged on its own, and a number the tool cannot hold is
        // said to be too large rather than not a range.
        {{"--frames", "0-99999999999", "c.json", "o.png"},
         "--frames: the range 0-99999999999 holds 100000000000 frames; one run renders at most 1000000"},
        {{"--frames", "0-99999999999999999999", "c.json", "o.png"},
         "--frames: 99999999999999999999 is too large for a frame number"},
        {{"--frames", "9-3", "c.json", "o.png"}, "--frames: the range 9-3 ends before it starts"},
        {{"--frames", "a-3", "c.json", "o.png"}, "--frames: needs a frame number (0 or more), not \"a\""},
        {{"--frames", "3", "c.json", "o.png"}, "--frames: needs a range FIRST-LAST of frame numbers, not \"3\""},
        {{"--frame", "99999999999999999999", "c.json", "o.png"},
         "--frame: 99999999999999999999 is too large for a frame number"},
        // The reference is the same whatever a render would be given.
        {{"--list-params", "--frames", "0-3"},
         "--list-params prints the parameter reference and renders nothing: leave out --frames"},
        {{"--list-params", "-q", "--bit-depth", "16", "c.json"},
         "--list-params prints the parameter reference and renders nothing: leave out --bit-depth, --quiet and the "
         "file"},
        {{"--list-params", "c.json", "o.png"}, "leave out the files"},
    };
    // The expected text need only occur in the error, so a case may give a fragment or the whole
    // sentence.
    for (const Case& c : cases) {
        const auto parsed = parse_options(c.args);
        EXPECT_FALSE(parsed.options) << c.says;
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
    }
}

TEST(RenderOptions, NumberedPaths) {
    struct Case {
        const char* pattern;
        int64_t frame;
        const char* path;
    };
    // With no # in the pattern, "_" and four zero-padded digits go before the extension. A dot in
    // a folder name is not an extension, so "a.b/c" gets the number at its end. A run of # sets
    // the width, as ### gives 007. Larger numbers are never cut: 123 with one # gives f123, and
    // 123456 keeps six digits.
    const Case cases[] = {
        {"out.png", 12, "out_0012.png"},
        {"renders/out.png", 3, "renders/out_0003.png"},
        {"shot_###.png", 7, "shot_007.png"},
        {"f#.png", 123, "f123.png"},
        {"a.b/c", 5, "a.b/c_0005"},
        {"out.png", 123456, "out_123456.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_tool::numbered_path(c.pattern, c.frame), c.path) << c.pattern;
}

// The numbers of one range have one width, the last frame's where it has more digits than
// the pattern gives, so that the files sort in their order; shorter ranges keep their names.
TEST(RenderOptions, NumberedPathsOfARangeShareTheLastFramesWidth) {
    struct Case {
        const char* pattern;
        int64_t frame, last;
        const char* path;
    };
    // The width is the larger of the pattern's and the last frame's digit count. With last 10000
    // (5 digits), 9999 becomes 09999; last 100000 gives 6 digits. For f_##, last 99 keeps 2 digits
    // but 101 makes 3, so 98 becomes 098.
    const Case cases[] = {
        {"out.png", 12, 9999, "out_0012.png"},      {"out.png", 9999, 10000, "out_09999.png"},
        {"out.png", 10000, 10000, "out_10000.png"}, {"out.png", 7, 100000, "out_000007.png"},
        {"f_##.png", 98, 99, "f_98.png"},           {"f_##.png", 98, 101, "f_098.png"},
        {"f_##.png", 7, 9, "f_07.png"},             {"f#.png", 5, 12, "f05.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render_tool::numbered_path(c.pattern, c.frame, c.last), c.path) << c.pattern << " " << c.frame;
}

TEST(RenderOptions, TheUsageLinePointsToTheHelp) {
    // The program name is used twice, and the line ends in a newline.
    EXPECT_EQ(render_tool::usage_line("zarnic_render"),
              "usage: zarnic_render [options] COMPOSITION.json OUTPUT.png|OUTPUT.exr (zarnic_render --help lists the "
              "options)\n");
}

TEST(RenderProgress, NamesTheFrameAsItsFileAndSaysHowManiethAndElapsedTime) {
    std::ostringstream out;
    const auto start = render_tool::Progress::Clock::now();
    // The arguments are the stream, the frame count (24), quiet, and the start time. starting
    // takes the frame number, or nullopt for a time given in seconds, then the frames done, the
    // time in seconds, and the current time. The "of 24" position is frames done plus one.
    render_tool::Progress progress(out, 24, false, start);
    progress.starting(14, 2, 0.5833333, start + std::chrono::milliseconds(1250));
    progress.starting(std::nullopt, 3, 0.5, start + std::chrono::milliseconds(1250));
    // 1.25 s for 2 frames: 22 more take about 13.75 s; 3 done, 21 more about 8.75 s.
    EXPECT_EQ(out.str(),
              "frame 14 (3 of 24, t = 0.583 s), 2 done, elapsed 1.3 s, about 14 s left\n"
              "t = 0.5 s (4 of 24), 3 done, elapsed 1.3 s, about 9 s left\n");
    std::ostringstream silent;
    render_tool::Progress quiet(silent, 24, true, start);
    quiet.starting(0, 0, 0, start);
    EXPECT_EQ(silent.str(), "");
    // Trailing zeros are dropped, and a tiny negative comes out as "0". From a billion up, four
    // significant digits in exponent form are used: 99999999999 / 24 ≈ 4166666666.6 gives
    // 4.167e+09, while 999999999.5 is below the bound and keeps its decimal.
    EXPECT_EQ(render_tool::format_seconds(12.0), "12");
    EXPECT_EQ(render_tool::format_seconds(0.5), "0.5");
    EXPECT_EQ(render_tool::format_seconds(-0.0001), "0");
    // Past a billion seconds the thousandths mean nothing.
    EXPECT_EQ(render_tool::format_seconds(1e300), "1e+300");
    EXPECT_EQ(render_tool::format_seconds(99999999999.0 / 24), "4.167e+09");
    EXPECT_EQ(render_tool::format_seconds(999999999.5), "999999999.5");
    std::ostringstream first;
    render_tool::Progress single(first, 1, false, start);
    // With no frame done yet, the line has no "done" count and no time left, only the elapsed
    // time.
    single.starting(0, 0, 0.0, start);
    EXPECT_EQ(first.str(), "frame 0 (1 of 1, t = 0 s), elapsed 0 s\n");
}

TEST(RenderProgress, TimeLeftInWholeUnits) {
    // Under a minute, whole seconds are shown. Up to an hour, minutes and seconds (200 gives 3 min
    // 20 s). Past that, hours and minutes. Rounding comes first, so 3599.6 becomes 3600 and reads
    // "1 h 0 min". Negatives give "0 s".
    const std::pair<double, const char*> cases[] = {{0.4, "0 s"},         {13.75, "14 s"},        {59.4, "59 s"},
                                                    {200, "3 min 20 s"}, {3599.6, "1 h 0 min"}, {7525, "2 h 5 min"},
                                                    {-3, "0 s"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(render_tool::format_duration(seconds), text) << seconds;
}

}  // namespace
