#include "effect_settings.hpp"

#include <cmath>

#include "arb_bytes.hpp"
#include "param_names.hpp"
#include "param_reference.hpp"

namespace render_tool {

namespace {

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
        const PF_ParamDef& def = host_.definitions()[index];
        if (def.param_type == PF_Param_ARBITRARY_DATA) return apply_arbitrary(index, p);
        if (def.param_type == PF_Param_LAYER) {
            if (p.value.kind != sim::ParamValue::Kind::Layer) return fail("a layer parameter takes {\"layer\": name}");
            if (!p.keys.empty()) return fail("a layer parameter cannot have keyframes");
            effect_.layer_params[index] = p.value.layer_id;
            return true;
        }
        if (p.keys.empty()) return convert(index, p.value, fx_.value(index));
        for (const sim::ParamKey& key : p.keys) {
            PF_ParamDef keyed = fx_.value(index);
            if (!convert(index, key.value, keyed)) return false;
            if (fx_.add_keyframe(index, host_time(key.time), time_scale_, keyed) != PF_Err_NONE)
                return fail("parameter " + std::to_string(index) + " cannot have keyframes");
        }
        return true;
    }

private:
    bool fail(const std::string& problem) {
        error_ = file_ + ": " + where_ + ": " + problem;
        return false;
    }

    A_long host_time(double seconds) const {
        return static_cast<A_long>(std::llround(seconds * static_cast<double>(time_scale_)));
    }

    bool numbers(const sim::ParamValue& v, size_t min_count, size_t max_count) {
        if (v.kind != sim::ParamValue::Kind::Numbers || v.numbers.size() < min_count || v.numbers.size() > max_count)
            return fail(min_count == max_count && min_count == 1 ? "expected a number"
                                                                 : "expected " + std::to_string(min_count) +
                                                                       (max_count > min_count ? " to " + std::to_string(max_count) : "") +
                                                                       " numbers");
        for (double n : v.numbers)
            if (!std::isfinite(n)) return fail("numbers must be finite");
        return true;
    }

    bool in_range(double value, double low, double high) {
        if (value >= low && value <= high) return true;
        return fail(number_text(value) + " is outside the valid range " + number_text(low) + " to " +
                    number_text(high));
    }

    bool convert(int index, const sim::ParamValue& v, PF_ParamDef& out) {
        const PF_ParamDef& def = host_.definitions()[index];
        switch (def.param_type) {
            case PF_Param_SLIDER:
                if (!numbers(v, 1, 1) || !in_range(v.numbers[0], def.u.sd.valid_min, def.u.sd.valid_max)) return false;
                out.u.sd.value = static_cast<A_long>(std::lround(v.numbers[0]));
                return true;
            case PF_Param_FIX_SLIDER:
                if (!numbers(v, 1, 1) ||
                    !in_range(v.numbers[0], def.u.fd.valid_min / 65536.0, def.u.fd.valid_max / 65536.0))
                    return false;
                out.u.fd.value = static_cast<PF_Fixed>(std::lround(v.numbers[0] * 65536.0));
                return true;
            case PF_Param_FLOAT_SLIDER:
                if (!numbers(v, 1, 1) || !in_range(v.numbers[0], def.u.fs_d.valid_min, def.u.fs_d.valid_max))
                    return false;
                out.u.fs_d.value = v.numbers[0];
                return true;
            case PF_Param_ANGLE:
                // 16.16 fixed point holds about +-32767 degrees.
                if (!numbers(v, 1, 1) || !in_range(v.numbers[0], -32767.0, 32767.0)) return false;
                out.u.ad.value = static_cast<PF_Fixed>(std::lround(v.numbers[0] * 65536.0));
                return true;
            case PF_Param_CHECKBOX:
                if (!numbers(v, 1, 1) || !in_range(v.numbers[0], 0.0, 1.0)) return false;
                out.u.bd.value = v.numbers[0] != 0.0;
                return true;
            case PF_Param_POPUP:
                if (!numbers(v, 1, 1) || !in_range(v.numbers[0], 1.0, def.u.pd.num_choices)) return false;
                if (v.numbers[0] != std::floor(v.numbers[0])) return fail("a popup takes a whole choice number");
                out.u.pd.value = static_cast<A_long>(v.numbers[0]);
                return true;
            case PF_Param_COLOR: {
                // Alpha, red, green, blue or red, green, blue; each 0 to 1.
                if (!numbers(v, 3, 4)) return false;
                double argb[4] = {1.0, 0, 0, 0};
                for (size_t k = 0; k < v.numbers.size(); ++k) argb[k + 4 - v.numbers.size()] = v.numbers[k];
                for (double c : argb)
                    if (!in_range(c, 0.0, 1.0)) return false;
                auto byte = [](double c) { return static_cast<uint8_t>(std::lround(c * 255.0)); };
                out.u.cd.value = {byte(argb[0]), byte(argb[1]), byte(argb[2]), byte(argb[3])};
                return true;
            }
            case PF_Param_POINT:
                if (!numbers(v, 2, 2) || !in_range(v.numbers[0], -32767.0, 32767.0) ||
                    !in_range(v.numbers[1], -32767.0, 32767.0))
                    return false;
                out.u.td.x_value = static_cast<PF_Fixed>(std::lround(v.numbers[0] * 65536.0));
                out.u.td.y_value = static_cast<PF_Fixed>(std::lround(v.numbers[1] * 65536.0));
                return true;
            case PF_Param_PATH:
                if (!numbers(v, 1, 1) || !in_range(v.numbers[0], 0.0, 1e9)) return false;
                out.u.path_d.path_id = static_cast<A_u_long>(v.numbers[0]);
                return true;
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
};

}  // namespace

bool apply_effect_settings(const sim::CompositionFile& file, const std::string& file_name, sim::EffectHost& host,
                           sim::Instance& fx, sim::Effect& effect, std::string& error) {
    Applier applier(file_name, host, fx, effect, file.comp->time_scale, error);
    for (const sim::EffectParam& p : file.params)
        if (!applier.apply(p)) return false;
    return true;
}

}  // namespace render_tool
