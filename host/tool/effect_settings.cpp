#include "effect_settings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "arb_bytes.hpp"
#include "param_names.hpp"
#include "param_reference.hpp"
#include "popup_choices.hpp"
#include "word_list.hpp"

namespace render_tool {

namespace {

constexpr double kFixedOne = 65536.0;
constexpr double kFixedLimit = 32767.0;

class Applier {
public:
    Applier(const std::string& file, sim::EffectHost& host, sim::Instance& fx, sim::Effect& effect,
            A_u_long time_scale, std::string& error)
        : file_(file),
          host_(host),
          fx_(fx),
          effect_(effect),
          time_scale_(time_scale),
          error_(error),
          names_(host.definitions()) {}

    bool apply(const sim::EffectParam& p) {
        where_ = p.where.empty() ? "$.effect.params." + p.name : p.where;
        int index = p.index;
        if (index == 0) {
            std::string problem;
            index = names_.find(p.name, problem);
            if (index == 0) return fail(problem);
        }
        if (index < 1 || static_cast<size_t>(index) >= host_.definitions().size())
            return fail("there is no parameter " + std::to_string(index));
        // A parameter named twice (by its name and its index, or by both names of a
        // checkbox with a label) would take one of the values in silence.
        const auto [first, fresh] = set_at_.emplace(index, where_);
        if (!fresh)
            return fail("sets parameter " + std::to_string(index) + " (\"" + names_.unique_name(index) +
                        "\"), which " + first->second + " sets too; give each parameter once");
        const PF_ParamDef& def = host_.definitions()[index];
        if (def.param_type == PF_Param_ARBITRARY_DATA) return apply_arbitrary(index, p);
        if (def.param_type == PF_Param_LAYER) {
            if (p.value.kind != sim::ParamValue::Kind::Layer) return fail("a layer parameter takes {\"layer\": name}");
            if (!p.keys.empty()) return fail("a layer parameter cannot have keyframes");
            effect_.layer_params[index] = p.value.layer_id;
            return true;
        }
        written_[index] = {where_, {}};
        std::vector<PF_ParamDef>& values = written_[index].values;
        if (p.keys.empty()) {
            if (!convert(index, p.value, fx_.value(index))) return false;
            values.push_back(fx_.value(index));
            return true;
        }
        for (const sim::ParamKey& key : p.keys) {
            PF_ParamDef keyed = fx_.value(index);
            if (!convert(index, key.value, keyed)) return false;
            if (fx_.add_keyframe(index, host_time(key.time), time_scale_, keyed) != PF_Err_NONE)
                return fail("parameter " + std::to_string(index) + " cannot have keyframes");
            values.push_back(keyed);
        }
        return true;
    }

    // With "Use All Masks" off the effect strokes the one mask "Mask" names; for one the layer
    // does not have it reads no path and every frame is the layer's own pixels, as with
    // "Mask" 0, where a host would offer only the layer's own masks. Shape and text layers
    // stroke their own paths, and the sphere pen with light motion paths the lights',
    // whatever the masks.
    bool check_mask_choice(const sim::Layer& layer) {
        if (layer.type == AEGP_ObjectType_TEXT || layer.type == AEGP_ObjectType_VECTOR) return true;
        const int mask = index_of("Mask"), all_masks = index_of("Use All Masks");
        const int pen = index_of("Pen Shape"), lights = index_of("Use Light Motion Paths");
        // The default names a mask the layer has, or none.
        if (!mask || !all_masks || !pen || !lights || !written_.count(mask)) return true;
        auto any_of = [this](int index, auto holds) {
            for (const PF_ParamDef& v : values_of(index))
                if (holds(v)) return true;
            return false;
        };
        if (!any_of(all_masks, [](const PF_ParamDef& v) { return !v.u.bd.value; })) return true;
        const bool masks_stroked = any_of(pen, [](const PF_ParamDef& v) { return v.u.pd.value != kSpherePen; }) ||
                                   any_of(lights, [](const PF_ParamDef& v) { return !v.u.bd.value; });
        if (!masks_stroked) return true;
        std::vector<std::string> id_texts;
        for (const sim::Mask& m : layer.masks) id_texts.push_back(std::to_string(m.id));
        const std::string ids = sim::word_list(id_texts, "and");
        for (const PF_ParamDef& v : values_of(mask)) {
            const PF_PathID id = v.u.path_d.path_id;
            bool found = id == 0;  // no mask, chosen on purpose
            for (const sim::Mask& m : layer.masks) found = found || m.id == id;
            if (found) continue;
            where_ = written_[mask].where;
            return fail("\"Mask\" " + std::to_string(id) + " names no mask of the effect's layer, " +
                        (ids.empty() ? "which has none" : "whose masks are " + ids) +
                        "; with \"Use All Masks\" off only the mask named is stroked");
        }
        return true;
    }

private:
    // The values a file gave a parameter (its value or each keyframe's), with the place.
    struct Written {
        std::string where;
        std::vector<PF_ParamDef> values;
    };
    static constexpr A_long kSpherePen = 3;  // "Pen Shape" "Sphere (3D)"

    int index_of(const std::string& name) const {
        std::string unknown;
        return names_.find(name, unknown);
    }

    // What the file gave the parameter, else its default.
    std::vector<PF_ParamDef> values_of(int index) {
        const auto found = written_.find(index);
        return found != written_.end() ? found->second.values : std::vector<PF_ParamDef>{fx_.value(index)};
    }

    bool fail(const std::string& problem) {
        error_ = file_ + ": " + where_ + ": " + problem;
        return false;
    }

    A_long host_time(double seconds) const {
        return static_cast<A_long>(std::llround(seconds * static_cast<double>(time_scale_)));
    }

    // What a value holds, for a message that says it is not what the parameter takes.
    static std::string found_text(const sim::ParamValue& v) {
        using Kind = sim::ParamValue::Kind;
        switch (v.kind) {
            case Kind::Numbers:
                return v.numbers.size() == 1 ? "a number" : std::to_string(v.numbers.size()) + " numbers";
            case Kind::Text: return "the string \"" + v.text + "\"";
            case Kind::Layer: return "a layer";
            case Kind::Graph: return "a width graph";
            case Kind::Gradient: return "a gradient";
        }
        return "something else";
    }

    // `takes` says what the parameter takes, for the refusal of anything else.
    bool numbers(const sim::ParamValue& v, size_t count, const std::string& takes) {
        if (v.kind != sim::ParamValue::Kind::Numbers || v.numbers.size() != count)
            return fail("expected " + takes + "; found " + found_text(v));
        return finite(v);
    }
    bool finite(const sim::ParamValue& v) {
        for (double n : v.numbers)
            if (!std::isfinite(n)) return fail("numbers must be finite");
        return true;
    }
    bool number(const sim::ParamValue& v) { return numbers(v, 1, "a number"); }

    // `stored` is the value in the form the bounds have (rounded to a whole number, to 16.16
    // fixed point or, for a float slider, to a float), compared with them in that form: the
    // bound as the reference prints it ("0.1") is accepted although the slider keeps it as a
    // float and the file's number is a double. `scale` turns a stored number into the file's
    // units.
    bool in_range(double written, double stored, double low, double high, double scale = 1.0) {
        if (stored >= low && stored <= high) return true;
        return fail(number_text(written) + " is outside the valid range " + number_text(low / scale) + " to " +
                    number_text(high / scale));
    }

    // 16.16 fixed point holds about +-32767: the tool's bounds for angles and points.
    bool fixed_in_range(double written, double low, double high) {
        return in_range(written, std::round(written * kFixedOne), low * kFixedOne, high * kFixedOne, kFixedOne);
    }

    // A popup's choice by its number, or by its name as the reference lists it.
    bool popup_choice(int index, const sim::ParamValue& v, PF_ParamDef& out) {
        const PF_ParamDef& def = host_.definitions()[index];
        const std::vector<std::string> choices = popup_choices(def);
        const auto refuse = [&](const std::string& why) {
            return fail(why + ": choose " + selectable_choices_text(def) + ", by number or by name");
        };
        if (v.kind == sim::ParamValue::Kind::Text) {
            for (size_t i = 0; i < choices.size(); ++i) {
                if (choices[i] != v.text || is_separator(choices[i])) continue;
                out.u.pd.value = static_cast<A_long>(i + 1);
                return true;
            }
            return refuse("\"" + v.text + "\" is not one of the choices");
        }
        if (!numbers(v, 1, "a choice's number or name")) return false;
        const double written = v.numbers[0];
        if (!(written >= 1.0 && written <= static_cast<double>(choices.size())))
            return refuse(number_text(written) + " is not one of the choices");
        if (written != std::floor(written)) return refuse("a popup takes a whole choice number");
        if (is_separator(choices[static_cast<size_t>(written) - 1]))
            return refuse(number_text(written) + " is a separator line, which cannot be chosen");
        out.u.pd.value = static_cast<A_long>(written);
        return true;
    }

    bool convert(int index, const sim::ParamValue& v, PF_ParamDef& out) {
        const PF_ParamDef& def = host_.definitions()[index];
        switch (def.param_type) {
            case PF_Param_SLIDER: {
                // The range is that of the number written: rounding 0.5 up must not take it
                // into a range that starts at 1.
                if (!number(v) || !in_range(v.numbers[0], v.numbers[0], def.u.sd.valid_min, def.u.sd.valid_max))
                    return false;
                out.u.sd.value = static_cast<A_long>(std::round(v.numbers[0]));
                return true;
            }
            case PF_Param_FIX_SLIDER: {
                if (!number(v)) return false;
                const double stored = std::round(v.numbers[0] * kFixedOne);
                if (!in_range(v.numbers[0], stored, def.u.fd.valid_min, def.u.fd.valid_max, kFixedOne)) return false;
                out.u.fd.value = static_cast<PF_Fixed>(stored);
                return true;
            }
            case PF_Param_FLOAT_SLIDER: {
                const float low = def.u.fs_d.valid_min, high = def.u.fs_d.valid_max;
                if (!number(v) || !in_range(v.numbers[0], static_cast<float>(v.numbers[0]), low, high))
                    return false;
                // The value is a double: one accepted within a float's rounding past a bound
                // is kept at the bound, as a host keeps a slider within its range.
                out.u.fs_d.value = std::clamp<double>(v.numbers[0], low, high);
                return true;
            }
            case PF_Param_ANGLE:
                if (!number(v) || !fixed_in_range(v.numbers[0], -kFixedLimit, kFixedLimit)) return false;
                out.u.ad.value = static_cast<PF_Fixed>(std::round(v.numbers[0] * kFixedOne));
                return true;
            case PF_Param_CHECKBOX:
                if (v.kind == sim::ParamValue::Kind::Text && (v.text == "true" || v.text == "false")) {
                    out.u.bd.value = v.text == "true";
                    return true;
                }
                if (!numbers(v, 1, "true or false") || !in_range(v.numbers[0], v.numbers[0], 0.0, 1.0)) return false;
                out.u.bd.value = v.numbers[0] != 0.0;
                return true;
            case PF_Param_POPUP: return popup_choice(index, v, out);
            case PF_Param_COLOR: {
                // Alpha, red, green, blue or red, green, blue; each 0 to 1.
                if (v.kind != sim::ParamValue::Kind::Numbers || v.numbers.size() < 3 || v.numbers.size() > 4)
                    return fail("expected a colour, 3 or 4 numbers: [red, green, blue] or [alpha, red, green, "
                                "blue], alpha first; found " + found_text(v));
                if (!finite(v)) return false;
                double argb[4] = {1.0, 0, 0, 0};
                for (size_t k = 0; k < v.numbers.size(); ++k) argb[k + 4 - v.numbers.size()] = v.numbers[k];
                for (double c : argb)
                    if (!in_range(c, c, 0.0, 1.0)) return false;
                auto byte = [](double c) { return static_cast<uint8_t>(std::lround(c * 255.0)); };
                out.u.cd.value = {byte(argb[0]), byte(argb[1]), byte(argb[2]), byte(argb[3])};
                return true;
            }
            case PF_Param_POINT:
                if (!numbers(v, 2, "a point, [x, y]") || !fixed_in_range(v.numbers[0], -kFixedLimit, kFixedLimit) ||
                    !fixed_in_range(v.numbers[1], -kFixedLimit, kFixedLimit))
                    return false;
                out.u.td.x_value = static_cast<PF_Fixed>(std::round(v.numbers[0] * kFixedOne));
                out.u.td.y_value = static_cast<PF_Fixed>(std::round(v.numbers[1] * kFixedOne));
                return true;
            case PF_Param_PATH: {
                // Any id a layer's mask may have, as a popup takes only its choice numbers.
                if (!numbers(v, 1, "a mask id")) return false;
                const double id = v.numbers[0];
                if (!(id >= 0.0 && id <= std::numeric_limits<PF_PathID>::max() && id == std::floor(id)))
                    return fail(number_text(id) + " is not a mask id: ids are whole numbers from 1 to " +
                                std::to_string(std::numeric_limits<PF_PathID>::max()) + ", and 0 names none");
                out.u.path_d.path_id = static_cast<PF_PathID>(id);
                return true;
            }
            default: return fail("parameter " + std::to_string(index) + " holds no value");
        }
    }

    bool arb_bytes_of(int index, const sim::ParamValue& v, std::vector<uint8_t>& bytes) {
        using Kind = sim::ParamValue::Kind;
        const ArbKind kind = arb_kind(host_.definitions()[index]);
        if (kind == ArbKind::Graph) {
            if (v.kind != Kind::Graph || v.graph.size() < 2) return fail("the width graph takes at least two points");
            bytes = graph_bytes(v.graph);
        } else if (kind == ArbKind::Gradient) {
            if (v.kind != Kind::Gradient || v.gradient.empty()) return fail("the gradient takes at least one stop");
            bytes = gradient_bytes(v.gradient);
        } else if (kind == ArbKind::Text) {
            if (v.kind != Kind::Text) return fail("the light name prefix takes a text");
            bytes = text_bytes(v.text);
            if (bytes.empty()) return fail("the light name prefix holds at most 63 bytes");
        } else {
            return fail("parameter " + std::to_string(index) + " holds no value");
        }
        return true;
    }

    bool apply_arbitrary(int index, const sim::EffectParam& p) {
        std::vector<uint8_t> bytes;
        if (p.keys.empty()) {
            if (!arb_bytes_of(index, p.value, bytes)) return false;
            if (fx_.set_arb_bytes(index, bytes) != PF_Err_NONE) return fail("the effect refused the value");
            return true;
        }
        for (const sim::ParamKey& key : p.keys) {
            if (!arb_bytes_of(index, key.value, bytes)) return false;
            if (fx_.add_arb_keyframe(index, host_time(key.time), time_scale_, bytes) != PF_Err_NONE)
                return fail("parameter " + std::to_string(index) + " cannot have keyframes");
        }
        return true;
    }

    const std::string& file_;
    sim::EffectHost& host_;
    sim::Instance& fx_;
    sim::Effect& effect_;
    A_u_long time_scale_;
    std::string& error_;
    std::string where_;
    ParamNames names_;
    std::map<int, Written> written_;
    std::map<int, std::string> set_at_;  // the place each parameter was set at
};

}  // namespace

bool apply_effect_settings(const sim::CompositionFile& file, const std::string& file_name, sim::EffectHost& host,
                           sim::Instance& fx, sim::Effect& effect, std::string& error) {
    Applier applier(file_name, host, fx, effect, file.comp->time_scale, error);
    for (const sim::EffectParam& p : file.params)
        if (!applier.apply(p)) return false;
    return applier.check_mask_choice(file.comp->layer(file.effect_layer));
}

}  // namespace render_tool
