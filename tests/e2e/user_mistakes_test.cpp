// A user's mistakes, each as the render tool meets it when run as a process: nothing taken
// that the user did not mean (a parameter set twice, a number outside its range before it is
// rounded, a range past the composition's end), outputs replaced as the user keeps them,
// and messages that say what is wrong and what is right, each where it is made.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include "render_tool_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// A short open path across the frame.
const std::string kOneMask = R"({"closed": false, "vertices": [[10, 20], [50, 22]]})";

// Without a driver the tool starts at once: for a mistake refused before any frame.
const std::vector<std::string> kNoGpu = {"VK_ICD_FILENAMES=/nonexistent/icd.json",
                                         "VK_DRIVER_FILES=/nonexistent/icd.json"};
// What a file the tool accepts says without a GPU: it fails at its first frame.
const std::string kAccepted = "c.json: t = 0 s: no usable GPU";

// Renders run side by side, their GPU starts taking most of their time.
constexpr size_t kAtOnce = 6;

// Reads the whole file as raw bytes into a string. A file that cannot be opened gives an empty
// string. Rows use it to take an example composition byte for byte, and checks use it to compare
// an output with what it held before.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Ten frames a second for `seconds`, 64 x 40, these layers, the effect on the first one.
std::string comp(const std::string& layers, const std::string& params = "", int seconds = 1) {
    // The JSON is built by pasting text together, so a row can put in what a JSON writer would
    // merge or refuse, such as a member given twice. The duration sets how many frames there are:
    // with seconds = 1 at 10 frames a second, frames 0 to 9 exist. The effect always sits on layer
    // 0.
    return R"({"version": 1, "width": 64, "height": 40, "frame_rate": 10, "duration": )" + std::to_string(seconds) +
           R"(, "layers": [)" + layers + R"(], "effect": {"layer": 0, "params": {)" + params + "}}}";
}
// The layer is always index 0 and named "Strokes". An empty `masks` gives an empty masks array,
// which is what the no_masks and range rows rely on.
std::string strokes(const std::string& masks, const std::string& params = "") {
    return comp(R"({"name": "Strokes", "type": "solid", "masks": [)" + masks + "]}", params);
}

// Builds little-endian UTF-16: the FF FE byte-order mark, then each byte followed by a zero byte.
// For example, "{}" becomes FF FE 7B 00 7D 00. This holds for ASCII input, which is what the utf16
// row passes.
std::string utf16(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file type. It gives 0 when
// stat fails, so a missing file never matches an expected mode such as 0444.
mode_t mode_of(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs chattr through the shell with its errors discarded, and is true only on exit status 0.
// Where the filesystem or user cannot set the attribute, prepare returns false and the row is
// reported as not run instead of failing.
bool set_attribute(const std::string& change, const std::string& path) {
    return std::system(("chattr " + change + " '" + path + "' 2>/dev/null").c_str()) == 0;
}

// One row: the file the tool reads, its command line, the exit status and standard-error text
// expected, and optional hooks run before and after the tool.
struct Mistake {
    const char* name;  // and the folder the row works in
    std::string json;  // written to c.json
    std::vector<std::string> args;  // before c.json and the output
    bool renders;       // its frames are rendered: it needs the GPU
    // Compared exactly with the process's exit status; the rows here use 0, 1 and 2.
    int exit_code;
    std::string says;   // in the standard error; empty: nothing asked of it
    // Joined to the row's folder and passed as the last argument.
    std::string output = "out.png";
    // Makes what the row needs in its folder; false where this machine cannot.
    std::function<bool(const std::string& folder)> prepare = {};
    // Runs after every row has finished, on the main thread, and only for rows that were prepared.
    std::function<void(const std::string& folder, const ProcessResult&)> check = {};
};

// Builds on the RenderTool fixture, using its tool, out and read helpers.
class UserMistakes : public RenderTool {
protected:
    // Writes the row's file, then builds the command line. --quiet comes first unless the row
    // already gives it or asks for --list-params. The composition and output paths always come
    // last. Rows that do not render run with kNoGpu, so they never wait on a GPU start.
    ProcessResult run_row(const Mistake& m, const std::string& folder) {
        // Binary mode keeps the UTF-16 row's zero bytes as they are. The temporary stream closes
        // at the end of the statement, so the file is complete before the tool starts.
        std::ofstream(folder + "/c.json", std::ios::binary) << m.json;
        std::vector<std::string> args = m.args;
        if (std::find(args.begin(), args.end(), "--quiet") == args.end() &&
            std::find(args.begin(), args.end(), "--list-params") == args.end())
            args.insert(args.begin(), "--quiet");
        // The paths go after every row argument, so options such as --frames always come before
        // the files.
        args.insert(args.end(), {folder + "/c.json", folder + "/" + m.output});
        // The second argument adds settings to the process's environment: the driver paths that
        // point nowhere for rows that do not render, and nothing for rows that render.
        return tool(args, m.renders ? std::vector<std::string>{} : kNoGpu);
    }
};

// Every row is a separate process in a folder of its own. All rows run first, spread over worker
// threads, and then the results are checked one by one in row order.
TEST_F(UserMistakes, EachIsSaidWhereItIsMade) {
    // A light named "Fill" with two position keys, so it has a motion path. Its name does not
    // start with "Key", which the prefix row needs.
    const std::string light_keyed = R"({"type": "light", "name": "Fill", "transform": {"position": {"keys": [)"
                                    R"({"t": 0, "v": [0, 0, 0]}, {"t": 1, "v": [60, 30, 0]}]}}})";
    // Shared opening of the colour message; each colour row adds the count it found.
    const std::string colour = "$.effect.params[\"Solid Color\"]: expected a colour, 3 or 4 numbers: [red, green, "
                               "blue] or [alpha, red, green, blue], alpha first; found ";
    // The killed write's file and a live writer's, beside the output.
    auto held = std::make_shared<int>(-1);

    // Each row is filled in field order: name, json, args, renders, exit_code, says, then optional
    // output, prepare and check. A row that does not render but is accepted fails at its first
    // frame with exit status 1 and kAccepted. For example, "Total Copies": 2.5 lies inside 1 to
    // 1000 and is rounded, not refused.
    std::vector<Mistake> mistakes = {
        // A frame with no paths to stroke: the layer and what it lacks.
        {"effect_on_a_layer_without_masks",
         comp(R"({"name": "Plain", "type": "solid"}, {"name": "Strokes", "type": "solid", "masks": [)" + kOneMask +
              "]}"),
         {}, true, 0,
         "c.json: t = 0 s: warning: nothing was drawn: layer 0 \"Plain\" has no masks; layer 1 \"Strokes\" has masks "
         "(\"effect\": {\"layer\": 1} puts the effect on it)\n"},
        {"no_masks", strokes(""), {}, true, 0, "warning: nothing was drawn: layer 0 \"Strokes\" has no masks\n"},
        {"shape_layer_without_path_items",
         comp(R"({"name": "Shapes", "type": "shape", "contents": [{"type": "other", "match_name": "ADBE Vector )"
              R"(Graphic - Fill"}]})"),
         {}, true, 0, "warning: nothing was drawn: shape layer 0 \"Shapes\" has no path items\n"},
        {"light_paths_without_lights", strokes(kOneMask, R"("Pen Shape": 3, "Use Light Motion Paths": true)"), {}, true,
         0,
         "warning: nothing was drawn: \"Use Light Motion Paths\" is on, and the composition has no lights whose motion "
         "paths it could follow"},
        {"no_light_matching_the_prefix",
         comp(R"({"name": "Strokes", "type": "solid"}, )" + light_keyed,
              R"("Pen Shape": 3, "Use Light Motion Paths": true, "Filter Lights by Name": true, "Light Name Prefix": )"
              R"("Key")"),
         {}, true, 0,
         "warning: nothing was drawn: no light's name starts with \"Key\" (\"Filter Lights by Name\" is on; the light "
         "is \"Fill\")"},
        {"mask_0", strokes(kOneMask, R"("Use All Masks": false, "Mask": 0)"), {}, true, 0,
         "warning: nothing was drawn: \"Mask\" is 0, which names none of the masks of layer 0 \"Strokes\""},

        // A parameter given twice.
        {"the_same_member_twice", strokes(kOneMask, R"("Stroke Width": 3, "Stroke Width": 40)"), {}, false, 1,
         "c.json: $.effect.params[\"Stroke Width\"]: given twice: give each member once"},
        {"a_name_and_its_index", strokes(kOneMask, R"("Stroke Width": 40, "16": 3)"), {}, false, 1,
         "c.json: $.effect.params[\"Stroke Width\"]: sets parameter 16 (\"Stroke Width\"), which "
         "$.effect.params[\"16\"] sets too; give each parameter once"},
        {"both_names_of_a_checkbox",
         strokes(kOneMask, R"j("Use Light Motion Paths": false, "Pen Shape Sphere (3D)": true)j"), {}, false, 1,
         "c.json: $.effect.params[\"Use Light Motion Paths\"]: sets parameter 48 (\"Pen Shape Sphere (3D)\"), which "
         "$.effect.params[\"Pen Shape Sphere (3D)\"] sets too"},

        // A whole number's range, before it is rounded.
        {"total_copies_of_half", strokes(kOneMask, R"("Total Copies": 0.5)"), {}, false, 1,
         "c.json: $.effect.params[\"Total Copies\"]: 0.5 is outside the valid range 1 to 1000"},
        {"total_copies_just_past_the_top", strokes(kOneMask, R"("Total Copies": 1000.4)"), {}, false, 1,
         "1000.4 is outside the valid range 1 to 1000"},
        {"total_copies_rounded", strokes(kOneMask, R"("Total Copies": 2.5)"), {}, false, 1, kAccepted},

        // A range past the composition's end, refused before any frame, and the numbers'
        // width (a run of # in the name is padded alike: the render options' own test).
        {"a_range_past_the_end", strokes(""), {"--frames", "0-100000"}, false, 1,
         "c.json: --frames 0-100000 runs past the composition's end: the composition ends after frame 9 (1 s at 10 "
         "frames a second); --frames 0-9 renders the frames it has\n"},
        {"a_range_past_the_draw_on_examples_end", bytes_of(kSource + "/examples/draw-on.json"), {"--frames", "22-25"},
         false, 1,
         "c.json: --frames 22-25 runs past the composition's end: the composition ends after frame 23 (2 s at 12 "
         "frames a second); --frames 22-23 renders the frames it has"},
        {"a_range_after_the_end", strokes(""), {"--frames", "12-14"}, false, 1,
         "c.json: --frames 12-14 starts past the composition's end: the composition ends after frame 9"},
        {"numbers_past_four_digits", comp(R"({"type": "solid"})", "", 1001), {"--frames", "9999-10000"},
         true, 0, "", "out.png", {},
         [](const std::string& folder, const ProcessResult&) {
             // At 1001 s and 10 frames a second the composition ends after frame 10009, so
             // 9999-10000 lies inside it. Both names must come out five digits wide, which gives
             // 9999 a leading zero.
             EXPECT_TRUE(fs::exists(folder + "/out_09999.png"));
             EXPECT_TRUE(fs::exists(folder + "/out_10000.png"));
         }},
        // Outputs replaced as the user keeps them.
        {"an_output_that_is_a_link", strokes(kOneMask), {}, true, 0, "", "out.png",
         [](const std::string& folder) {
             // The output is a relative link, out.png to store/real.png, with old bytes at its
             // target.
             fs::create_directory(folder + "/store");
             std::ofstream(folder + "/store/real.png") << "the previous frame";
             fs::create_symlink("store/real.png", folder + "/out.png");
             return true;
         },
         [this](const std::string& folder, const ProcessResult&) {
             // The link must remain a link with the same target, and the target must now hold the
             // new 64-pixel-wide frame.
             EXPECT_TRUE(fs::is_symlink(folder + "/out.png"));
             EXPECT_EQ(read(folder + "/store/real.png").width, 64u);
             EXPECT_EQ(fs::read_symlink(folder + "/out.png"), "store/real.png");
             // The target's folder must hold only real.png, so nothing is left beside the target,
             // such as a temporary file.
             for (const auto& entry : fs::directory_iterator(folder + "/store"))
                 EXPECT_EQ(entry.path().filename(), "real.png");
         }},
        {"a_read_only_output", strokes(kOneMask), {}, true, 0, "", "out.png",
         [](const std::string& folder) {
             // Leaves an old, read-only output. The row is skipped when chmod fails.
             std::ofstream(folder + "/out.png") << "the previous frame";
             return ::chmod((folder + "/out.png").c_str(), 0444) == 0;
         },
         [this](const std::string& folder, const ProcessResult&) {
             // The new frame replaces the file, and the file keeps its 0444 mode.
             EXPECT_EQ(mode_of(folder + "/out.png"), 0444u);
             EXPECT_EQ(read(folder + "/out.png").width, 64u);
         }},
        {"a_protected_output", strokes(kOneMask), {}, false, 1,
         "out.png: the file is protected: it is marked immutable, so it cannot be replaced\n", "out.png",
         [](const std::string& folder) {
             // An immutable output makes the tool refuse with exit status 1 and the message the
             // row expects.
             std::ofstream(folder + "/out.png") << "the previous frame";
             return set_attribute("+i", folder + "/out.png");
         },
         [](const std::string& folder, const ProcessResult&) {
             // The flag is cleared first, so the bytes can be read and the folder can be removed
             // afterwards. The old bytes must be unchanged.
             EXPECT_TRUE(set_attribute("-i", folder + "/out.png"));
             EXPECT_EQ(bytes_of(folder + "/out.png"), "the previous frame");
         }},
        {"leftovers_of_killed_writes", strokes(kOneMask), {}, true, 0, "", "out.png",
         [held](const std::string& folder) {
             // Two leftover files named like the tool's write files. The test opens the running
             // one and holds an exclusive flock on it through the whole run, so it looks like a
             // live writer's file. The tool must remove the unlocked one and leave the locked one.
             std::ofstream(folder + "/.out.png.killed00") << "half a frame";
             std::ofstream(folder + "/.out.png.running0") << "a frame being written";
             *held = ::open((folder + "/.out.png.running0").c_str(), O_RDONLY | O_CLOEXEC);
             // The descriptor goes into the shared `held`, so the check can close it after the
             // tool has finished. A failed open or lock makes prepare false.
             return *held >= 0 && ::flock(*held, LOCK_EX) == 0;
         },
         [held](const std::string& folder, const ProcessResult&) {
             // The killed write's file is gone, and the live writer's file, still locked, remains.
             EXPECT_FALSE(fs::exists(folder + "/.out.png.killed00"));
             EXPECT_TRUE(fs::exists(folder + "/.out.png.running0"));
             ::close(*held);
         }},

        // Messages that say what is wrong and what is right.
        {"a_popup_by_its_name", strokes(kOneMask, R"j("Pen Shape": "Flat (2D)")j"), {}, false, 1, kAccepted},
        {"a_checkbox_as_a_word", strokes(kOneMask, R"("Enable Dashes": "true")"), {}, false, 1, kAccepted},
        {"a_popup_by_a_name_it_lacks", strokes(kOneMask, R"("Pen Shape": "Flat 2D")"), {}, false, 1,
         "$.effect.params[\"Pen Shape\"]: \"Flat 2D\" is not one of the choices: choose 1 Round (2D), 2 Flat (2D) or "
         "3 Sphere (3D), by number or by name"},
        {"a_colour_of_five_numbers", strokes(kOneMask, R"("Solid Color": [1, 1, 0, 0, 1])"), {}, false, 1,
         colour + "5 numbers"},
        {"a_colour_of_two_numbers", strokes(kOneMask, R"("Solid Color": [1, 0])"), {}, false, 1, colour + "2 numbers"},
        {"parametric_shapes",
         comp(R"({"name": "Shapes", "type": "shape", "contents": [{"type": "rect"}, {"type": "path", "closed": false,)"
              R"( "vertices": [[10, 20], [50, 22]]}]})",
              R"("Stroke Width": 4)"),
         {"--frames", "0-2"}, true, 0,
         "c.json: warning: layer 0 \"Shapes\" holds parametric shapes, which the effect cannot read as paths and does "
         "not stroke: $.layers[0].contents[0] (rect); in a composition file, give each outline as a \"path\" item\n",
         "out.png", {},
         [](const std::string&, const ProcessResult& r) {
             // Once a run, not twice a frame.
             EXPECT_EQ(count_of(r.out, "can't read vertices from parametric shape presets"), 1u) << r.out;
             // Frames 0-2 give three frames, yet the parametric-shape notice must appear once on
             // standard output and once on standard error for the whole run.
             EXPECT_EQ(count_of(r.err, "parametric shapes"), 1u) << r.err;
         }},
        {"a_mask_of_one_vertex", strokes(R"({"vertices": [[10, 20]]})"), {}, true, 0,
         "t = 0 s: warning: nothing was drawn: nothing is left to stroke: mask 1 of layer 0 \"Strokes\" is a single "
         "vertex: a stroke needs a path of some length\n"},
        {"a_closed_mask_of_two_equal_points", strokes(R"({"vertices": [[10, 20], [10, 20]]})"), {}, true, 0,
         "nothing is left to stroke: mask 1 of layer 0 \"Strokes\" is a closed path whose 2 vertices all lie at (10, "
         "20): a stroke needs a path of some length\n"},
        {"more_frames_than_a_run_renders", strokes(""), {"--frames", "0-99999999999"}, false, 2,
         "--frames: the range 0-99999999999 holds 100000000000 frames; one run renders at most 1000000\n"},
        {"a_frame_number_too_large", strokes(""), {"--frame", "99999999999999999999"}, false, 2,
         "--frame: 99999999999999999999 is too large for a frame number\n"},
        {"a_frame_past_the_clock", strokes(""), {"--frame", "99999999999"}, false, 1,
         "c.json: frame 99999999999 (t = 1e+10 s): beyond the times the composition can give: at its time scale of "
         "600 units a second they reach 3579139.412 s\n"},
        {"a_time_past_the_clock", strokes(""), {"--time", "1e300"}, false, 1,
         "c.json: t = 1e+300 s: beyond the times the composition can give: at its time scale of 600 units a second "
         "they reach 3579139.412 s\n"},
        {"a_utf16_file", utf16(strokes(kOneMask)), {}, false, 1,
         "c.json: $: the file is UTF-16 text: a composition file is UTF-8 (save it as UTF-8)\n"},
        {"broken_json", "{\"version\": 1,", {}, false, 1,
         "c.json: $: not valid JSON: parse error at line 1, column 15: syntax error while parsing object key",
         "out.png", {},
         [](const std::string&, const ProcessResult& r) {
             // The parse error must be told in the tool's own words, without the JSON library's
             // exception name.
             EXPECT_EQ(r.err.find("json.exception"), std::string::npos);
         }},
        {"a_usage_error", strokes(""), {"--bit-depth", "12"}, false, 2, "", "out.png", {},
         [](const std::string&, const ProcessResult& r) {
             // The whole standard error is compared, so nothing more than the error and the usage
             // line may be printed.
             EXPECT_EQ(r.err, "zarnic_render: --bit-depth: needs 8, 16 or 32, not \"12\"\n"
                              "usage: zarnic_render [options] COMPOSITION.json OUTPUT.png|OUTPUT.exr (zarnic_render "
                              "--help lists the options)\n");
         }},
        {"a_misspelt_layer_name",
         R"({"version": 1, "width": 64, "height": 40, "layers": [{"name": "Strokes", "type": "solid"}], "effect": )"
         R"({"layer": "Strokez"}})",
         {}, false, 1, "c.json: $.effect.layer: no layer is named \"Strokez\"; did you mean \"Strokes\"?\n"},
        {"the_reference_with_render_options", strokes(""), {"--list-params", "--frames", "0-3"}, false, 2,
         "--list-params prints the parameter reference and renders nothing: leave out --frames and the files\n",
         "out.png", {}, [](const std::string&, const ProcessResult& r) { EXPECT_EQ(r.out, ""); }},
    };

    // Each row in a folder of its own, a few at once, the renders first: their GPU starts
    // take most of the time.
    std::vector<std::string> folders;
    // One flag per row, set on the main thread before any worker starts. Rows without prepare
    // count as prepared. Every prepare, including taking the flock, is finished before any tool
    // runs.
    std::vector<char> prepared;
    std::vector<size_t> order;
    for (size_t i = 0; i < mistakes.size(); ++i) {
        folders.push_back(out(mistakes[i].name));
        fs::create_directory(folders.back());
        // prepare is called only when the row sets it.
        prepared.push_back(!mistakes[i].prepare || mistakes[i].prepare(folders.back()));
        order.push_back(i);
    }
    // Rows that render go to the front, in their own order, so their slow GPU starts begin first
    // and the quick refusals fill in behind. Results stay indexed by row, not by this order.
    std::stable_partition(order.begin(), order.end(), [&](size_t i) { return mistakes[i].renders; });
    // Sized up front so each worker writes only its own slot and the vector never grows. A row
    // that was not run keeps a default result.
    std::vector<ProcessResult> results(mistakes.size());
    // A shared ticket counter: each increment hands one position in `order` to exactly one worker.
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    // kAtOnce workers, so at most that many tool processes run at once.
    for (size_t w = 0; w < kAtOnce; ++w)
        workers.emplace_back([&] {
            // Each worker takes tickets until one reaches the end. The counter then runs past the
            // size, which only ends the loops.
            for (size_t k = next++; k < order.size(); k = next++)
                if (prepared[order[k]]) results[order[k]] = run_row(mistakes[order[k]], folders[order[k]]);
        });
    // Joining every worker before any check makes all the results' writes visible to the main
    // thread.
    for (std::thread& w : workers) w.join();

    for (size_t i = 0; i < mistakes.size(); ++i) {
        const Mistake& m = mistakes[i];
        // Tags every failure below with the row's name.
        SCOPED_TRACE(m.name);
        if (!prepared[i]) {
            std::cout << m.name << ": not run, this machine cannot make what it needs\n";
            continue;
        }
        const ProcessResult& r = results[i];
        EXPECT_EQ(r.exit_code, m.exit_code) << r.err;
        // An empty `says` asks nothing of standard error; otherwise the text must appear anywhere
        // in it.
        if (!m.says.empty()) {
            EXPECT_NE(r.err.find(m.says), std::string::npos) << r.err;
        }
        // A mistake refused is refused before any frame.
        if (m.exit_code != 0 && m.says != kAccepted) {
            EXPECT_EQ(r.err.find("no usable GPU"), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("wrote"), std::string::npos) << r.out;
        }
        // The row's own check runs after the shared assertions, with the folder and the result.
        if (m.check) m.check(folders[i], r);
    }
}

}  // namespace
