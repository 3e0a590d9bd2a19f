// A composition file and the plug-in module made ready to render: the simulated host with
// the module loaded and set up, one effect instance on the file's layer with the file's
// values, and the frames rendered one after another.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "composition_file.hpp"
#include "frame_words.hpp"
#include "param_names.hpp"
#include "path_sources.hpp"
#include "png_file.hpp"
#include "render_frame.hpp"
#include "sim_effect.hpp"
#include "sim_world.hpp"

namespace render_tool {

class RenderSession {
public:
    // `ok()` is false, with `error()` saying what and where, when the file cannot be read,
    // the module cannot be loaded or set up, or the file's values do not fit the effect.
    RenderSession(const std::string& module_path, const std::string& composition_path);
    ~RenderSession();
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The plug-in found no usable GPU device when it was set up.
    bool gpu_usable() const { return gpu_usable_; }

    const sim::Comp& comp() const { return *file_.comp; }
    const sim::EffectHost& host() const { return *host_; }
    const sim::Instance& instance() const { return *fx_; }
    double frame_seconds(int64_t frame) const { return static_cast<double>(frame) / file_.comp->frame_rate; }

    // The input layer's pixels (scaled to the comp's size is not done: the image must have
    // it); without them the layer is transparent.
    bool set_input(const sim::RgbaImage& image, std::string& error);

    // Renders the frame at comp time `seconds` at the comp's size and the given depth; the
    // pixels are in the result's output once the effect accepted the frame. `watch` is told
    // of the frame's steps.
    FrameResult render(double seconds, int bit_depth, const PreRenderInspector& inspect = {},
                       const FrameWatch& watch = {});

    // What the effect's values at comp time `seconds`, and the composition, show of why a
    // frame came out empty.
    EmptyFrameCauses empty_frame_causes(double seconds);

    // The composition file as it was read, for what the tool says of it.
    const sim::CompositionFile& file() const { return file_; }

private:
    // The effect's time at comp time `seconds`, and a frame's length, in the comp's scale.
    A_long effect_time(double seconds) const;
    A_long time_step() const;
    // A parameter's value at comp time `seconds` as a number: a slider's value, a popup's
    // choice, 1 or 0 for a checkbox, a colour's alpha (0 to 1). Empty when no parameter
    // has the name or its checkout fails.
    std::optional<double> number_at(const std::string& name, double seconds);
    // Every stop of the gradient, at every keyframe, has alpha 0.
    bool gradient_transparent();
    // Where the effect takes its paths from at comp time `seconds`.
    PathChoice path_choice(double seconds);

    std::string error_;
    bool gpu_usable_ = false;
    sim::CompositionFile file_;
    std::unique_ptr<sim::EffectHost> host_;
    sim::Instance* fx_ = nullptr;
    sim::Effect* effect_ = nullptr;
    std::optional<sim::RgbaImage> input_;
    std::optional<ParamNames> names_;
};

// Loads the pixels of `image` into `world` (same size), converting to the world's depth.
void load_world(const sim::RgbaImage& image, sim::World& world);

}  // namespace render_tool
