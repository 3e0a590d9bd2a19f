// Frames at the extremes of in-range values, each rendered by the render tool in a process of its
// own, one at a time, as a user would: whether it is drawn or refused, in how many seconds and at
// what peak memory. A refusal is to come within 5 s and under 1 GB; the table marks those that
// do not. Not a test: the times depend on the machine and its load, which the table prints.
//   build/bench/extremes_bench [--tool PATH] [NAME ...]    (all cases without a name; the tool
//   of this build without --tool, another build's to compare)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Declared here so posix_spawn in run_tool can hand the child this process's environment
// unchanged.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Set from a build-time macro and replaced by --tool in main. run_tool spawns it directly, or
// passes it to prlimit when a case has a cap. posix_spawn does not search PATH, so this must be a
// path to the file.
std::string tool = ZARNIC_RENDER_TOOL;

// ---- Compositions ----------------------------------------------------------------------

std::string composition(int width, int height, const std::string& layers, const std::string& params) {
    // Only the size, layers and effect params vary. The fragments are spliced in raw, so callers
    // must pass valid JSON pieces without the enclosing brackets or braces. The effect always
    // applies to layer 0.
    std::ostringstream json;
    json << R"({"version": 1, "width": )" << width << R"(, "height": )" << height
         << R"(, "frame_rate": 10, "duration": 1, "layers": [)" << layers
         << R"(], "effect": {"layer": 0, "params": {)" << params << "}}}";
    return json.str();
}

// An empty string gives an empty mask array, which lights() uses for its first layer.
std::string solid(const std::string& masks) {
    return R"({"name": "Strokes", "type": "solid", "masks": [)" + masks + "]}";
}

// Items are separated by ", " with no trailing comma. For example, count 3 gives "a, b, c", and
// count 0 gives an empty string.
std::string joined(int count, const std::function<std::string(int)>& item) {
    std::string all;
    for (int i = 0; i < count; ++i) all += (i ? ", " : "") + item(i);
    return all;
}

// 9 curved vertices across the 480 x 270 frame.
std::string wave() {
    std::ostringstream json;
    json << R"({"closed": false, "vertices": [)";
    for (int i = 0; i < 9; ++i) {
        // x runs 40, 90, …, 440, and y alternates between 75 on even i and 195 on odd i. The same
        // four trailing values follow each point.
        json << (i ? ", [" : "[") << 40 + 50 * i << ", " << (i % 2 ? 195 : 75) << ", -16.7, 0, 16.7, 0]";
    }
    json << "]}";
    return json.str();
}

// Ends without a comma, so callers place it last in a params fragment.
std::string repeater(int copies) { return R"("Enable Repeater": true, "Total Copies": )" + std::to_string(copies); }

std::string width_graph(int points) {
    return R"("Width Control Mode": 6, "Zarnicness Graph": {"graph": [)" + joined(points, [&](int i) {
               std::ostringstream p;
               // x steps evenly from 0 to 1 over points-1 intervals, so 1000 points give x =
               // i/999. y = 0.5 + 0.4·sin(i) stays within [0.1, 0.9].
               p << R"({"x": )" << static_cast<double>(i) / (points - 1) << R"(, "y": )" << 0.5 + 0.4 * std::sin(i)
                 << R"(, "in": [0, 0], "out": [0, 0]})";
               return p.str();
           }) + "]}";
}

// A light whose position has `keys` keyframes, wandering about the frame.
std::string light(int i, int keys) {
    return R"({"name": "Light )" + std::to_string(i) + R"(", "type": "light", "transform": {"position": {"keys": [)" +
           joined(keys, [&](int k) {
               std::ostringstream key;
               // Key times step by 1e-5, so 100000 keys span 0 to 0.99999. Lights sit in rows of
               // 40, 8 apart in x and 3 apart in y, and each key jitters them by (k%7)·3 and
               // (k%5)·4, with z cycling 0 to 100 over k%11. For example, i=41, k=0 gives (108,
               // 53, 0).
               key << R"({"t": )" << k * 1e-5 << R"(, "v": [)" << 100 + i % 40 * 8 + k % 7 * 3 << ", "
                   << 50 + i / 40 * 3 + k % 5 * 4 << ", " << k % 11 * 10 << "]}";
               return key.str();
           }) + "]}}}";
}

std::string lights(int count, int keys, int copies) {
    // The mask-less solid comes first, then count lights; the params turn on light motion paths
    // for pen shape 3.
    return composition(480, 270, solid("") + ", " + joined(count, [&](int i) { return light(i, keys); }),
                       R"("Pen Shape": 3, "Use Light Motion Paths": true, "Stroke Width": 10, )" + repeater(copies));
}

std::string shapes(int count, int copies) {
    const std::string paths = joined(count, [](int i) {
        std::ostringstream path;
        path << R"({"type": "path", "closed": false, "vertices": [)";
        for (int k = 0; k < 5; ++k) {
            // Paths sit 100 to a row, 4 apart, with rows 5 apart, so 5000 paths fill 50 rows and
            // reach y = 255 inside the 270-high frame. Each of the 5 vertices steps 0.7 right and
            // zigzags by 1.
            path << (k ? ", [" : "[") << 10 + i % 100 * 4 + k * 0.7 << ", " << 10 + i / 100 * 5 + k % 2 << "]";
        }
        path << "]}";
        return path.str();
    });
    return composition(480, 270, R"({"name": "Shapes", "type": "shape", "contents": [)" + paths + "]}",
                       R"("Stroke Width": 2, )" + repeater(copies));
}

std::string glyphs(int count, int vertices, int copies) {
    const std::string outlines = joined(count, [&](int i) {
        std::ostringstream outline;
        outline << R"({"closed": true, "vertices": [)";
        for (int k = 0; k < vertices; ++k) {
            // Each outline is a closed ring of radius 1 with `vertices` points. Rings sit 200 to a
            // row, 2.2 apart, with rows 2.3 apart, so 20000 outlines reach y = 20 + 99·2.3 =
            // 247.7.
            const double a = 6.283185307179586 * k / vertices;
            outline << (k ? ", [" : "[") << 20 + i % 200 * 2.2 + std::cos(a) << ", " << 20 + i / 200 * 2.3 + std::sin(a)
                    << "]";
        }
        outline << "]}";
        return outline.str();
    });
    return composition(480, 270, R"({"name": "Text", "type": "text", "text_outlines": [)" + outlines + "]}",
                       R"("Stroke Width": 2, )" + repeater(copies));
}

std::string nested_groups(int depth, double percent) {
    std::string item = R"({"type": "path", "closed": false, "vertices": [[0, 0], [2, 1]]})";
    // Built inside out: each pass wraps the previous item, so the single path ends up innermost,
    // under depth groups that each apply the same scale.
    for (int i = 0; i < depth; ++i) {
        std::ostringstream group;
        group << R"({"type": "group", "transform": {"scale": [)" << percent << ", " << percent << R"(]}, "contents": [)"
              << item << "]}";
        item = group.str();
    }
    return composition(480, 270, R"({"name": "Shapes", "type": "shape", "contents": [)" + item + "]}",
                       R"("Stroke Width": 10)");
}

// One row of the table. The name selects the case on the command line and names its temporary
// files.
struct Case {
    std::string name;
    std::function<std::string()> composition;
    std::string output = "png";
    long long address_space = 0;  // a cap on the tool's address space, bytes; 0: none
};

// The wave across the 480 x 270 frame, 10 wide, with these values besides.
std::string on_wave(const std::string& params) {
    // The comma is added only for non-empty params, so on_wave("") yields just a stroke width of
    // 10.
    return composition(480, 270, solid(wave()), R"("Stroke Width": 10)" + (params.empty() ? "" : ", " + params));
}

std::vector<Case> cases() {
    // These fragments end in ", " so that a repeater fragment can follow them directly.
    const std::string scales = R"("Scale X": 5000, "Scale Y": 5000, )";
    const std::string graph = R"("Stroke Width": 3000, )" + width_graph(1000) + ", ";
    const std::string coarsest = R"("Path Flattening Tolerance": 10, "Width Flattening Tolerance": 10, )";
    // Runs from x = -1000 to 31000 at y = 0.5, past both ends of the 30000 x 1 frame it is drawn
    // in.
    const std::string across = R"({"closed": false, "vertices": [[-1000, 0.5], [31000, 0.5]]})";
    // Cases run in this order. The last two also set the output format and an address-space cap:
    // 4LL << 30 is 4 GiB, and 1700LL << 20 is 1700 MiB.
    return {
        {"width-500%-x100", [] { return on_wave(R"("Width %": 500, )" + repeater(100)); }},
        {"scale-5000%-x1000", [=] { return on_wave(scales + repeater(1000)); }},
        {"scale-5000%-position-x1000", [=] { return on_wave(scales + R"("Position X": 10000, )" + repeater(1000)); }},
        {"scale-5000%-x20", [=] { return on_wave(scales + repeater(20)); }},
        {"scale-x-5000%-x200", [] { return on_wave(R"("Scale X": 5000, )" + repeater(200)); }},
        {"28-groups-at-1e9%", [] { return nested_groups(28, 1e9); }},
        {"graph-1000-width-3000-x1000",
         [=] { return composition(480, 270, solid(wave()), graph + repeater(1000)); }},
        {"graph-1000-width-3000-x1000-tolerances-10",
         [=] { return composition(480, 270, solid(wave()), graph + coarsest + repeater(1000)); }},
        {"2000-lights-x1000", [] { return lights(2000, 3, 1000); }},
        {"2000-lights-x524", [] { return lights(2000, 3, 524); }},
        {"light-100000-keys-x40", [] { return lights(1, 100000, 40); }},
        {"5000-shapes-x200", [] { return shapes(5000, 200); }},
        {"20000-glyphs-x5", [] { return glyphs(20000, 40, 5); }},
        {"output-30000x1", [=] { return composition(30000, 1, solid(across), R"("Stroke Width": 10)"); }},
        {"exr-16384x16384-capped-4GB",
         [] { return composition(16384, 16384, solid(wave()), R"("Stroke Width": 10)"); }, "exr", 4LL << 30},
        {"example-capped-1.7GB", [] { return on_wave(""); }, "png", 1700LL << 20},
    };
}

// ---- Running ----------------------------------------------------------------------------

struct Run {
    int exit_code = 0;  // negative: the signal that ended it
    // Wall time from just before the spawn until the child is reaped, so process start-up is
    // included.
    double seconds = 0;
    // The reaped child's maximum resident set, converted from ru_maxrss kilobytes.
    double peak_mb = 0;
    std::string said;  // the tool's last line on stderr, or its first on stdout
};

// Skips empty lines, so trailing blank lines do not hide the last message. A file that cannot be
// opened yields an empty string.
std::string last_line(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

Run run_tool(const Case& c, const fs::path& folder) {
    // The composition, stdout and stderr files stay in the folder until main removes it; only the
    // rendered output is deleted here.
    const fs::path json = folder / (c.name + ".json"), output = folder / (c.name + "." + c.output);
    std::ofstream(json) << c.composition();
    const std::string err = (folder / (c.name + ".err")).string(), out = (folder / (c.name + ".out")).string();
    std::vector<std::string> args;
    // With a cap, prlimit becomes argv[0], and the tool and its arguments follow as the command it
    // runs under the limit.
    if (c.address_space) args = {"/usr/bin/prlimit", "--as=" + std::to_string(c.address_space)};
    args.insert(args.end(), {tool, "--quiet", json.string(), output.string()});
    std::vector<char*> argv;
    // The pointers point into args, which outlives the spawn, so they stay valid while posix_spawn
    // reads them.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each run truncates its own log files, so a rerun of the same case never reads an earlier
    // run's lines.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run run;
    // A failed start is recorded as exit code -1, which main prints as SIGNAL and counts as late.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        run.exit_code = -1;
        run.said = "could not start " + args[0];
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // wait4 blocks until the child ends and fills in that child's own resource usage, not this
    // process's.
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mb = usage.ru_maxrss / 1024.0;
    // A signal n is stored as -n, so any negative code means the tool did not exit normally.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    run.said = last_line(err);
    // stderr is preferred; stdout is read only when stderr has no non-empty line.
    if (run.said.empty()) run.said = last_line(out);
    // Deleted right away so a large output, such as the 16384 x 16384 EXR, does not stay on disk
    // while later cases run.
    fs::remove(output);
    return run;
}

double load_average() {
    double load = 0;
    // Reads the first field of /proc/loadavg. If the file is missing or unreadable, the load is 0.
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> only(argv + 1, argv + argc);
    // --tool is recognised only as the first argument, followed by its path. Every other argument
    // is taken as a case name.
    if (only.size() >= 2 && only[0] == "--tool") {
        tool = only[1];
        only.erase(only.begin(), only.begin() + 2);
    }
    // The process id keeps concurrent runs from sharing or deleting each other's files.
    const fs::path folder = fs::temp_directory_path() / ("zarnic-extremes-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::printf("%-44s %-8s %8s %9s %6s  %s\n", "case", "outcome", "seconds", "peak MB", "load", "what the tool said");
    int slow = 0;
    for (const Case& c : cases()) {
        // Names must match exactly; a name that matches no case is ignored without a message.
        if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
        // Sampled just before each case, so the row shows the load that case started under.
        const double load = load_average();
        const Run r = run_tool(c, folder);
        const std::string outcome = r.exit_code == 0 ? "drawn" : r.exit_code > 0 ? "refused" : "SIGNAL";
        // A refusal within 5 s and 1 GB, as the README promises; a signal never.
        const bool late = r.exit_code < 0 || (r.exit_code > 0 && (r.seconds > 5.0 || r.peak_mb > 1024.0));
        // Any late row makes the exit status 1.
        slow += late;
        std::printf("%-44s %-8s %8.2f %9.0f %6.2f  %s%s\n", c.name.c_str(), outcome.c_str(), r.seconds, r.peak_mb, load,
                    late ? "[past 5 s or 1 GB] " : "", r.said.substr(0, 300).c_str());
        // Flushed per row so results appear as each case ends, even when stdout is a pipe or file.
        std::fflush(stdout);
    }
    fs::remove_all(folder);
    return slow ? 1 : 0;
}
