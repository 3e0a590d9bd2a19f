// Renders frames of a composition file through the plug-in module and writes them as PNG:
// 8-bit files for 8-bit renders, 16-bit files for 16- and 32-bit renders.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "param_reference.hpp"
#include "png_file.hpp"
#include "render_options.hpp"
#include "render_progress.hpp"
#include "render_session.hpp"
#include "world_png.hpp"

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

std::string error_name(PF_Err err) {
    switch (err) {
        case PF_Err_NONE: return "PF_Err_NONE";
        case PF_Err_OUT_OF_MEMORY: return "PF_Err_OUT_OF_MEMORY";
        case PF_Err_INTERNAL_STRUCT_DAMAGED: return "PF_Err_INTERNAL_STRUCT_DAMAGED";
        case PF_Err_INVALID_INDEX: return "PF_Err_INVALID_INDEX";
        case PF_Err_UNRECOGNIZED_PARAM_TYPE: return "PF_Err_UNRECOGNIZED_PARAM_TYPE";
        case PF_Err_INVALID_CALLBACK: return "PF_Err_INVALID_CALLBACK";
        case PF_Err_BAD_CALLBACK_PARAM: return "PF_Err_BAD_CALLBACK_PARAM";
        case PF_Interrupt_CANCEL: return "PF_Interrupt_CANCEL";
        case A_Err_MISSING_SUITE: return "missing host suite";
        default: return "error " + std::to_string(err);
    }
}

std::string absolute(const std::string& path) {
    std::error_code ignored;
    const auto full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.lexically_normal().string();
}

struct Job {
    int64_t frame = 0;
    double seconds = 0.0;
    std::string path;
};

std::vector<Job> jobs_of(const render_tool::Options& o, const render_tool::RenderSession& session) {
    std::vector<Job> jobs;
    if (o.frames) {
        for (int64_t f = o.frames->first; f <= o.frames->last; ++f)
            jobs.push_back({f, session.frame_seconds(f), render_tool::numbered_path(o.output, f)});
    } else if (o.frame) {
        jobs.push_back({*o.frame, session.frame_seconds(*o.frame), o.output});
    } else {
        jobs.push_back({0, o.time.value_or(0.0), o.output});
    }
    return jobs;
}

int list_params(const render_tool::Options& o, const std::string& program) {
    sim::EffectHost host(o.module.empty() ? default_module() : o.module);
    PF_Err err = host.loaded() ? host.setup() : PF_Err_NONE;
    if (!host.loaded() || err) {
        std::cerr << program << ": cannot load the plug-in module: "
                  << (host.loaded() ? "set-up failed (error " + std::to_string(err) + ")" : host.error()) << "\n";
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

int run(const render_tool::Options& o, const std::string& program) {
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
    const int depth = o.bit_depth.value_or(8);
    const std::vector<Job> jobs = jobs_of(o, session);
    render_tool::Progress progress(std::cerr, static_cast<int64_t>(jobs.size()), o.quiet);
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        progress.starting(static_cast<int64_t>(i), job.seconds);
        sim::World output(session.comp().width, session.comp().height, depth);
        const render_tool::FrameResult result = session.render(job.seconds, output);
        for (const std::string& message : result.messages) std::cout << "effect: " << message << "\n";
        if (!result.ok()) {
            const bool pre = result.pre_render != PF_Err_NONE;
            const PF_Err err = pre ? result.pre_render : result.render;
            std::cerr << program << ": " << o.composition << ": frame " << job.frame << " (t = "
                      << render_tool::format_seconds(job.seconds) << " s): the "
                      << (pre ? "pre-render" : "render") << " command failed with " << error_name(err) << " (" << err
                      << ")";
            if (!session.gpu_usable())
                std::cerr << ": no usable GPU: the plug-in could not open a WebGPU device (is Mesa's Vulkan driver "
                             "installed? scripts/setup installs it)";
            std::cerr << "\n";
            return kFailure;
        }
        std::string error;
        if (!sim::write_png(job.path, sim::image_of_world(output.def()), error)) {
            std::cerr << program << ": " << job.path << ": " << error << "\n";
            return kFailure;
        }
        std::cout << "wrote " << absolute(job.path) << " (" << output.def().width << "x" << output.def().height
                  << ", " << (depth == 8 ? 8 : 16) << "-bit PNG, rendered in "
                  << render_tool::format_seconds(result.pre_render_seconds + result.render_seconds) << " s)"
                  << std::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = program_name(argv[0]);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const render_tool::ParsedOptions parsed = render_tool::parse_options(arguments);
    if (!parsed.options) {
        std::cerr << program << ": " << parsed.error << "\n" << render_tool::usage(program);
        return kUsageError;
    }
    if (parsed.options->help) {
        std::cout << render_tool::usage(program);
        return 0;
    }
    if (parsed.options->list_params) return list_params(*parsed.options, program);
    return run(*parsed.options, program);
}
