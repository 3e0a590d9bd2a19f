/*
 * Prepares and drives renders of one composition through the plug-in. The constructor reads the
 * file, loads and sets up the module in the simulated host, creates an instance and attaches it as
 * an effect on the file's effect layer at the comp's size, then applies the file's settings. Each
 * step stops at the first failure, leaving `error_` set. `render` maps comp seconds to the
 * effect's time and hands the optional input pixels to `render_frame`. `number_at` reads parameter
 * values, and `empty_frame_causes` and `path_choice` use it to explain an empty frame.
 */
#include "render_session.hpp"

#include <cmath>
#include <cstring>

#include "arb_bytes.hpp"
#include "effect_settings.hpp"
#include "frame_words.hpp"
#include "path_sources.hpp"

namespace render_tool {

namespace {

// "Color Mode": any other choice than this one draws in the solid colour.
constexpr double kGradientColorMode = 2.0;
// "Pen Shape" "Sphere (3D)", the pen that can follow the lights' motion paths.
constexpr double kSpherePen = 3.0;

// Parameter setup names parameter 4 after the GPU device, or this when there is none.
constexpr int kGpuNameParam = 4;
// Compared over at most 32 characters by `strncmp`.
constexpr const char* kNoGpuName = "GPU unavailable";

}  // namespace

RenderSession::RenderSession(const std::string& module_path, const std::string& composition_path) {
    if (!sim::read_composition_file(composition_path, file_, error_)) {
        // A read can fail without a message; one is supplied so that `ok()` still turns false.
        if (error_.empty()) error_ = composition_path + ": not a valid composition";
        return;
    }
    host_ = std::make_unique<sim::EffectHost>(module_path);
    if (!host_->loaded()) {
        error_ = "cannot load the plug-in module " + module_path + ": " + host_->error();
        return;
    }
    if (const PF_Err err = host_->setup()) {
        error_ = "the plug-in module " + module_path + " " + setup_failure(host_->global_out_data(), err);
        return;
    }
    const auto& defs = host_->definitions();
    // The GPU is counted as usable only when parameter 4 exists and its name differs from the
    // no-device name.
    gpu_usable_ = defs.size() > kGpuNameParam && std::strncmp(defs[kGpuNameParam].name, kNoGpuName, 32) != 0;
    PF_Err err = PF_Err_NONE;
    // `fx_` is made by `host_` and is destroyed through it in the destructor.
    fx_ = &host_->create_instance(&err);
    if (err) {
        error_ = "the plug-in's sequence setup failed (error " + std::to_string(err) + ")";
        return;
    }
    sim::Comp& comp = *file_.comp;
    effect_ = &comp.add_effect(comp.layer(file_.effect_layer), fx_->in_data().effect_ref);
    // The effect's layer fills the comp here: the output is the comp's size.
    fx_->in_data().width = comp.width;
    fx_->in_data().height = comp.height;
    fx_->in_data().extent_hint = {0, 0, comp.width, comp.height};
    fx_->apply_layer_defaults(comp.layer(file_.effect_layer));
    // On failure `apply_effect_settings` has filled `error_`; the constructor ends either way.
    if (!apply_effect_settings(file_, composition_path, *host_, *fx_, *effect_, error_)) return;
}

RenderSession::~RenderSession() {
    // A constructor that stopped early may leave `host_` or `fx_` null. The instance goes before
    // the host that made it.
    if (host_ && fx_) host_->destroy_instance(*fx_);
    host_.reset();
}

bool RenderSession::set_input(const sim::RgbaImage& image, std::string& error) {
    // The sizes must match exactly, since nothing is scaled: a 1920x1080 PNG for a 1280x720 comp
    // is refused.
    if (image.width != static_cast<uint32_t>(file_.comp->width) ||
        image.height != static_cast<uint32_t>(file_.comp->height)) {
        error = "the input image is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                ", the composition " + std::to_string(file_.comp->width) + "x" + std::to_string(file_.comp->height);
        return false;
    }
    input_ = image;
    return true;
}

void load_world(const sim::RgbaImage& image, sim::World& world) {
    // The image's largest sample maps to 1.0, so every channel becomes 0 to 1 before conversion.
    const double scale = 1.0 / image.max_sample();
    // World pixels are ARGB: world channel 0 reads the image's channel 3 (alpha), and channels 1
    // to 3 read the image's 0 to 2.
    constexpr int kToArgb[4] = {3, 0, 1, 2};  // alpha first, from the PNG's last
    for (uint32_t y = 0; y < image.height; ++y) {
        unsigned char* row = world.row(static_cast<A_long>(y));
        for (uint32_t x = 0; x < image.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const double v = image.at(x, y, kToArgb[c]) * scale;
                // Pixels take 4 bytes at 8 bits, 8 bytes at 16 bits and 16 bytes as floats. At 8
                // bits, 0.5 gives lround(127.5) = 128.
                if (world.bit_depth() == 8) {
                    row[x * 4 + c] = static_cast<unsigned char>(std::lround(v * 255.0));
                } else if (world.bit_depth() == 16) {
                    const auto s = static_cast<uint16_t>(std::lround(v * PF_MAX_CHAN16));
                    std::memcpy(row + x * 8 + 2 * c, &s, 2);
                } else {
                    const auto f = static_cast<float>(v);
                    std::memcpy(row + x * 16 + 4 * c, &f, 4);
                }
            }
        }
    }
}

A_long RenderSession::effect_time(double seconds) const {
    const sim::Comp& comp = *file_.comp;
    return sim::to_host_time(comp.layer(file_.effect_layer).layer_seconds(seconds), comp.time_scale).value;
}

A_long RenderSession::time_step() const {
    // With a time scale of 600 at 24 fps the step is 25. The clamp keeps the step from being 0
    // when the frame rate exceeds the scale.
    const auto step =
        static_cast<A_long>(std::lround(static_cast<double>(file_.comp->time_scale) / file_.comp->frame_rate));
    return step > 0 ? step : 1;
}

FrameResult RenderSession::render(double seconds, int bit_depth, const PreRenderInspector& inspect,
                                  const FrameWatch& watch) {
    fx_->set_time(effect_time(seconds), time_step(), file_.comp->time_scale);
    InputPixels input_pixels;
    // Without an input image the callback stays empty and the layer renders transparent.
    if (input_) input_pixels = [this](sim::World& input) { load_world(*input_, input); };
    return render_frame(*host_, *fx_, {file_.comp->width, file_.comp->height, bit_depth}, input_pixels, inspect,
                        watch);
}

std::optional<double> RenderSession::number_at(const std::string& name, double seconds) {
    // Built on first use from the definitions and shared with `gradient_transparent` and
    // `path_choice`.
    if (!names_) names_.emplace(host_->definitions());
    std::string unknown;
    const int index = names_->find(name, unknown);
    // `find` gives 0 for a name it does not know.
    if (index == 0) return std::nullopt;
    PF_ParamDef def{};
    const PF_Err err = fx_->checkout(index, effect_time(seconds), time_step(), file_.comp->time_scale, &def);
    std::optional<double> value;
    if (!err) {
        switch (host_->definitions()[index].param_type) {
            case PF_Param_FLOAT_SLIDER: value = def.u.fs_d.value; break;
            case PF_Param_SLIDER: value = def.u.sd.value; break;
            case PF_Param_POPUP: value = def.u.pd.value; break;
            case PF_Param_CHECKBOX: value = def.u.bd.value ? 1.0 : 0.0; break;
            case PF_Param_COLOR: value = def.u.cd.value.alpha / 255.0; break;
            case PF_Param_PATH: value = def.u.path_d.path_id; break;
            default: break;
        }
    }
    // Checked in after every checkout, including a failed one or a type that gives no number.
    fx_->checkin(&def);
    return value;
}

bool RenderSession::gradient_transparent() {
    if (!names_) names_.emplace(host_->definitions());
    std::string unknown;
    const int index = names_->find("Color Gradient", unknown);
    if (index == 0) return false;
    std::vector<std::vector<uint8_t>> values = fx_->arb_key_bytes(index);
    // A gradient without keyframes is judged by the parameter's current bytes.
    if (values.empty()) values.push_back(fx_->arb_bytes(index));
    for (const std::vector<uint8_t>& bytes : values) {
        const std::vector<sim::GradientStop> stops = gradient_stops(bytes);
        // Stops that cannot be read count as not transparent, so the gradient is not named as a
        // cause.
        if (stops.empty()) return false;
        for (const sim::GradientStop& stop : stops)
            if (stop.alpha != 0.0) return false;
    }
    return true;
}

EmptyFrameCauses RenderSession::empty_frame_causes(double seconds) {
    // A value that cannot be read never matches, so that cause stays unreported.
    const auto is = [&](const char* name, double value) {
        const auto n = number_at(name, seconds);
        return n && *n == value;
    };
    EmptyFrameCauses c;
    const auto start = number_at("Trim Start", seconds);
    const auto end = number_at("Trim End", seconds);
    c.trimmed_away = start && end && *start == *end;
    c.dashes_without_length = is("Enable Dashes", 1.0) && is("Dash", 0.0);
    // With "Stroke Width" 0 a repeater copy j is still j times "Width +/-" wide.
    const auto widen = number_at("Width +/-", seconds);
    // Zero width is a cause only when the repeater is off or "Width +/-" does not widen the
    // copies.
    c.zero_width = is("Stroke Width", 0.0) && (is("Enable Repeater", 0.0) || (widen && *widen <= 0.0));
    c.zero_opacity = is("Master Opacity", 0.0);
    const bool gradient = is("Color Mode", kGradientColorMode);
    // For a colour, `number_at` gives its alpha, so 0 here means an invisible solid colour.
    c.transparent_solid = !gradient && is("Solid Color", 0.0);
    c.transparent_gradient = gradient && gradient_transparent();
    const PathChoice paths = path_choice(seconds);
    c.missing_paths = missing_paths(file_, paths, seconds);
    c.without_length = paths_without_length(file_, paths, seconds);
    return c;
}

PathChoice RenderSession::path_choice(double seconds) {
    const auto is = [&](const char* name, double value) {
        const auto n = number_at(name, seconds);
        return n && *n == value;
    };
    PathChoice choice;
    choice.light_paths = is("Pen Shape", kSpherePen) && is("Use Light Motion Paths", 1.0);
    // All masks are used unless the checkbox reads exactly 0; an unreadable value counts as on.
    choice.all_masks = !is("Use All Masks", 0.0);
    choice.mask = static_cast<uint32_t>(number_at("Mask", seconds).value_or(0.0));
    if (choice.light_paths && is("Filter Lights by Name", 1.0)) {
        if (!names_) names_.emplace(host_->definitions());
        std::string unknown;
        // The name prefix is read only when light paths are used and filtering by name is on.
        if (const int index = names_->find("Light Name Prefix", unknown))
            choice.light_prefix = text_of(fx_->arb_bytes(index));
    }
    return choice;
}

}  // namespace render_tool
