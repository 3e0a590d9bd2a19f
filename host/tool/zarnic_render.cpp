// Renders frames of a composition file through the plug-in module and writes them as PNG
// (8-bit files for 8-bit renders, 16-bit files for 16- and 32-bit renders) or OpenEXR.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "composition_frames.hpp"
#include "frame_file.hpp"
#include "frame_words.hpp"
#include "output_path.hpp"
#include "param_reference.hpp"
#include "path_sources.hpp"
#include "png_file.hpp"
#include "render_options.hpp"
#include "render_progress.hpp"
#include "replacing_file.hpp"
#include "render_session.hpp"
#include "step_progress.hpp"

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;
constexpr const char* kModuleName = "ZarnicPro.so";

std::string program_name(const char* argv0) { return std::filesystem::path(argv0).filename().string(); }

// The module built beside this tool.
std::string default_module() {
    std::error_code ignored;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return (self.empty() ? std::filesystem::path(kModuleName) : self.parent_path() / kModuleName).string();
}

std::string absolute(const std::string& path) {
    std::error_code ignored;
    const auto full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.lexically_normal().string();
}

struct Job {
    std::optional<int64_t> frame;  // none for a render at a time
    double seconds = 0.0;
    std::string path;

    // "frame 12 (t = 0.5 s)" or "t = 0.5 s".
    std::string label() const {
        const std::string time = "t = " + render_tool::format_seconds(seconds) + " s";
        return frame ? "frame " + std::to_string(*frame) + " (" + time + ")" : time;
    }
};

std::vector<Job> jobs_of(const render_tool::Options& o, const render_tool::RenderSession& session) {
    std::vector<Job> jobs;
    if (o.frames) {
        for (int64_t f = o.frames->first; f <= o.frames->last; ++f)
            jobs.push_back({f, session.frame_seconds(f), render_tool::numbered_path(o.output, f, o.frames->last)});
    } else if (o.frame) {
        jobs.push_back({*o.frame, session.frame_seconds(*o.frame), o.output});
    } else {
        jobs.push_back({std::nullopt, o.time.value_or(0.0), o.output});
    }
    return jobs;
}

// One warning for the jobs outside the composition: they are the range's first ones (before
// the start) or its last ones (after the end).
void warn_outside(const std::vector<Job>& jobs, double duration, const std::string& prefix) {
    std::vector<const Job*> outside;
    std::string where;
    for (const Job& job : jobs) {
        const std::string w = render_tool::outside_composition(job.seconds, duration);
        if (w.empty()) continue;
        outside.push_back(&job);
        where = w;
    }
    if (outside.empty()) return;
    const std::string which = outside.size() == 1 ? outside.front()->label()
                                                  : "frames " + std::to_string(*outside.front()->frame) + " to " +
                                                        std::to_string(*outside.back()->frame);
    std::cerr << prefix << which << ": warning: " << where << "; rendered all the same\n";
}

int list_params(const render_tool::Options& o, const std::string& program) {
    sim::EffectHost host(o.module.empty() ? default_module() : o.module);
    PF_Err err = host.loaded() ? host.setup() : PF_Err_NONE;
    if (!host.loaded() || err) {
        std::cerr << program << ": cannot load the plug-in module: "
                  << (host.loaded() ? render_tool::setup_failure(host.global_out_data(), err) : host.error())
                  << "\n";
        return kFailure;
    }
    sim::Instance& fx = host.create_instance(&err);
    if (err) {
        std::cerr << program << ": the plug-in's sequence setup failed (error " << err << ")\n";
        return kFailure;
    }
    std::cout << render_tool::parameter_reference(host, fx);
    host.destroy_instance(fx);
    return 0;
}

// The effect's own messages, each once a run (the commands of a frame, and the frames of a
// range, repeat them), less the one that says why a frame failed (that one goes into the
// failure's line).
void print_effect_messages(const render_tool::FrameResult& result, std::set<std::string>& shown) {
    const std::string failing = render_tool::failure_message(result);
    for (const std::string& message : result.messages)
        if ((failing.empty() || message != failing) && shown.insert(message).second)
            std::cout << "effect: " << message << "\n";
}

// The output is checked before anything is rendered: a long render must not end in a file
// that cannot be written.
int check_output(const render_tool::Options& o, const std::string& program, render_tool::FrameFileFormat& format) {
    const auto type = render_tool::file_type_of(o.output);
    if (!type) {
        std::cerr << program << ": " << o.output << ": unknown file type \""
                  << std::filesystem::path(o.output).extension().string()
                  << "\": the output is a PNG file (.png) or an OpenEXR file (.exr)\n";
        return kUsageError;
    }
    format.type = *type;
    format.exr_channels = o.exr_half ? render_tool::ExrChannels::Half : render_tool::ExrChannels::Float;
    // Every frame of a range goes into the same folder.
    const std::string first =
        o.frames ? render_tool::numbered_path(o.output, o.frames->first, o.frames->last) : o.output;
    if (const std::string problem = render_tool::output_problem(first); !problem.empty()) {
        std::cerr << program << ": " << first << ": " << problem << "\n";
        return kFailure;
    }
    // A later frame's file may be one that cannot be replaced.
    if (!o.frames) return 0;
    for (int64_t f = o.frames->first + 1; f <= o.frames->last; ++f) {
        const std::string path = render_tool::numbered_path(o.output, f, o.frames->last);
        if (const std::string problem = render_tool::replace_problem(path); !problem.empty()) {
            std::cerr << program << ": " << path << ": " << problem << "\n";
            return kFailure;
        }
    }
    return 0;
}

// A frame's steps are shown once it has run ZARNIC_RENDER_STEPS_AFTER seconds (2 when
// unset; the tests set 0), as a line in place on a terminal.
render_tool::StepProgress::Settings step_settings() {
    render_tool::StepProgress::Settings settings;
    settings.terminal = ::isatty(STDERR_FILENO) == 1;
    if (const char* after = std::getenv("ZARNIC_RENDER_STEPS_AFTER")) {
        char* end = nullptr;
        const double seconds = std::strtod(after, &end);
        if (end != after && *end == '\0' && seconds >= 0.0 && seconds < 1e6)
            settings.after = std::chrono::duration_cast<render_tool::StepProgress::Clock::duration>(
                std::chrono::duration<double>(seconds));
    }
    return settings;
}

int run(const render_tool::Options& o, const std::string& program) {
    render_tool::FrameFileFormat format;
    if (const int refused = check_output(o, program, format)) return refused;
    const std::string module = o.module.empty() ? default_module() : o.module;
    render_tool::RenderSession session(module, o.composition);
    if (!session.ok()) {
        std::cerr << program << ": " << session.error() << "\n";
        return kFailure;
    }
    if (!o.input.empty()) {
        std::string error;
        const auto image = sim::read_png(o.input, error);
        if (!image || !session.set_input(*image, error)) {
            std::cerr << program << ": " << o.input << ": " << error << "\n";
            return kFailure;
        }
    }
    const std::string prefix = program + ": " + o.composition + ": ";
    const int depth = o.bit_depth.value_or(8);
    // Before anything renders: a range past the composition's end and times its clock
    // cannot give are mistakes, not frames to render.
    if (o.frames) {
        const std::string problem =
            render_tool::range_problem(*o.frames, session.comp().duration, session.comp().frame_rate);
        if (!problem.empty()) {
            std::cerr << prefix << problem << "\n";
            return kFailure;
        }
    }
    const std::vector<Job> jobs = jobs_of(o, session);
    for (const Job& job : jobs) {
        const std::string problem = render_tool::time_problem(job.seconds, session.comp().time_scale);
        if (!problem.empty()) {
            std::cerr << prefix << job.label() << ": " << problem << "\n";
            return kFailure;
        }
    }
    warn_outside(jobs, session.comp().duration, prefix);
    if (const std::string shapes = render_tool::parametric_shapes(session.file()); !shapes.empty())
        std::cerr << prefix << "warning: " << shapes << "\n";
    std::set<std::string> messages_shown;
    render_tool::Progress progress(std::cerr, static_cast<int64_t>(jobs.size()), o.quiet);
    std::optional<render_tool::StepProgress> steps;
    if (!o.quiet) steps.emplace(std::cerr, step_settings());
    const auto rows = static_cast<uint32_t>(session.comp().height);
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        const auto frame_start = render_tool::StepProgress::Clock::now();
        progress.starting(job.frame, static_cast<int64_t>(i), job.seconds);
        if (steps) steps->begin_frame(job.label(), rows, frame_start);
        const render_tool::FrameResult result =
            session.render(job.seconds, depth, {}, steps ? steps->watch() : render_tool::FrameWatch{});
        if (steps) steps->end_frame();
        print_effect_messages(result, messages_shown);
        if (!result.ok()) {
            std::cerr << prefix << job.label() << ": " << render_tool::refusal_words(result, session.gpu_usable())
                      << "\n";
            return kFailure;
        }
        const std::string why =
            render_tool::nothing_drawn(result, [&] { return session.empty_frame_causes(job.seconds); });
        if (!why.empty()) std::cerr << prefix << job.label() << ": warning: nothing was drawn: " << why << "\n";
        std::string error;
        render_tool::RowsWritten rows_written;
        if (steps) {
            steps->begin_frame(job.label(), rows, frame_start);
            steps->step(render_tool::FrameStep::Encoding);
            rows_written = [&steps](uint32_t done) { steps->set_rows(done); };
        }
        sim::World& output = *result.output;
        const bool written = render_tool::write_frame_file(job.path, format, output.def(), rows_written, error);
        if (steps) steps->end_frame();
        if (!written) {
            std::cerr << program << ": " << job.path << ": " << error << "\n";
            return kFailure;
        }
        std::cout << "wrote " << absolute(job.path) << " (" << output.def().width << "x" << output.def().height
                  << ", " << render_tool::describe_frame_file(format, depth) << ", rendered in "
                  << render_tool::format_seconds(result.pre_render_seconds + result.render_seconds) << " s)"
                  << std::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (reported, and the partial file removed) instead
    // of killing the tool.
    std::signal(SIGXFSZ, SIG_IGN);
    render_tool::remove_unfinished_file_on_interrupt();
    const std::string program = program_name(argv[0]);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const render_tool::ParsedOptions parsed = render_tool::parse_options(arguments);
    if (!parsed.options) {
        std::cerr << program << ": " << parsed.error << "\n" << render_tool::usage_line(program);
        return kUsageError;
    }
    if (parsed.options->help) {
        std::cout << render_tool::usage(program);
        return 0;
    }
    if (parsed.options->list_params) return list_params(*parsed.options, program);
    return run(*parsed.options, program);
}
