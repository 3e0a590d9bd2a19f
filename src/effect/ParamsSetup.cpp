/*
 * Builds the host's parameter definitions from the table rows and adds them in table order.
 * `definition_of` maps one row onto a `PF_ParamDef` by its type. `ParamsSetup` then fills in the
 * names made at declaration, attaches default handles to the graph, light-name and gradient rows,
 * adds each definition, and registers the custom UI right after the graph row. A failed add
 * returns at once, after giving back that row's default handle. The results of the light-name
 * default and of UI registration go into `pending`, which is returned after `num_params` is set.
 */
#include "ParamsSetup.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ArbGradient.hpp"
#include "ArbGraph.hpp"
#include "ArbString.hpp"
#include "EffectCommands.hpp"
#include "EffectIdentity.hpp"
#include "GlobalData.hpp"
#include "host_suite_handler.h"
#include "platform.hpp"

namespace {

// Scales by PF_FIXED_ONE and rounds to the nearest step, so 1.5 becomes 1.5 × PF_FIXED_ONE
// exactly, and 0.3 the nearest fixed value to it.
PF_Fixed to_fixed(double value) { return static_cast<PF_Fixed>(std::lround(value * PF_FIXED_ONE)); }

// The constant travels as the pointer's value; the pointer is never dereferenced here.
void* refcon_of(uint64_t constant) { return reinterpret_cast<void*>(static_cast<uintptr_t>(constant)); }

// The names that depend on this build and this machine: the title, the system line, the
// GPU device and its adapter.
std::string name_made_at_declaration(int index, const PF_InData* in_data) {
    // The context may be null; the GPU name then reads "GPU unavailable" and the adapter name is
    // empty.
    const renderer::WGPUContext* context = global_context(in_data);
    switch (index) {
        case PARAM_TITLE: return std::string(kEffectName) + " v" + version_text();
        case PARAM_PRODUCT_PAGE: return os_param_name(os_version_line());
        case PARAM_FREE_PLUGINS:
            return context && !context->device_name.empty() ? context->device_name : "GPU unavailable";
        case PARAM_GPU_ADAPTER_GROUP_START: return context ? context->adapter_description : "";
        // Rows with no name made here keep an empty name.
        default: return "";
    }
}

}  // namespace

// Keeps at most the buffer size minus one bytes, so the terminator always fits; a 40-byte text
// keeps its first 31.
void set_param_name(PF_ParamDef& def, std::string_view text) {
    const size_t n = std::min(text.size(), sizeof def.name - 1);
    std::memcpy(def.name, text.data(), n);
    def.name[n] = '\0';
}

// Strips every trailing carriage return and line feed, so "10.0\r\n" gives "OS 10.0".
std::string os_param_name(std::string_view first_line) {
    while (!first_line.empty() && (first_line.back() == '\r' || first_line.back() == '\n'))
        first_line.remove_suffix(1);
    return "OS " + std::string(first_line);
}

// Starts from a zeroed definition, so every field a type does not set stays zero.
PF_ParamDef definition_of(const ParamRow& row) {
    PF_ParamDef def{};
    def.param_type = row.type;
    // The disk id keys every saved value of this parameter.
    def.uu.id = row.disk_id;
    // Group ends carry no flag at all; everything else stays where it is when unhidden.
    def.flags = row.type == PF_Param_GROUP_END ? 0 : row.flags | PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN;
    def.ui_flags = row.ui_flags;
    def.ui_width = row.ui_width;
    def.ui_height = row.ui_height;
    set_param_name(def, row.name ? row.name : "");
    const PF_ValueDisplayFlags display = row.percent ? PF_ValueDisplayFlag_PERCENT : PF_ValueDisplayFlag_NONE;
    switch (row.type) {
        case PF_Param_FLOAT_SLIDER: {
            PF_FloatSliderDef& fs = def.u.fs_d;
            // The value keeps the row's double, while the ranges and the default are narrowed to
            // PF_FpShort.
            fs.value = row.dephault;
            fs.valid_min = static_cast<PF_FpShort>(row.valid_min);
            fs.valid_max = static_cast<PF_FpShort>(row.valid_max);
            fs.slider_min = static_cast<PF_FpShort>(row.slider_min);
            fs.slider_max = static_cast<PF_FpShort>(row.slider_max);
            fs.dephault = static_cast<PF_FpShort>(row.dephault);
            fs.precision = row.precision;
            fs.display_flags = display;
            fs.curve_tolerance = row.curve_tolerance;
            break;
        }
        case PF_Param_FIX_SLIDER: {
            PF_FixedSliderDef& fd = def.u.fd;
            fd.value = fd.dephault = to_fixed(row.dephault);
            fd.valid_min = to_fixed(row.valid_min);
            fd.valid_max = to_fixed(row.valid_max);
            fd.slider_min = to_fixed(row.slider_min);
            fd.slider_max = to_fixed(row.slider_max);
            fd.precision = row.precision;
            fd.display_flags = display;
            break;
        }
        case PF_Param_SLIDER: {
            PF_SliderDef& sd = def.u.sd;
            // The integer slider truncates toward zero, so 2.9 becomes 2.
            sd.value = sd.dephault = static_cast<A_long>(row.dephault);
            sd.valid_min = static_cast<A_long>(row.valid_min);
            sd.valid_max = static_cast<A_long>(row.valid_max);
            sd.slider_min = static_cast<A_long>(row.slider_min);
            sd.slider_max = static_cast<A_long>(row.slider_max);
            break;
        }
        case PF_Param_ANGLE: def.u.ad.value = def.u.ad.dephault = to_fixed(row.dephault); break;
        case PF_Param_CHECKBOX:
            // Any nonzero default is stored as 1.
            def.u.bd.value = def.u.bd.dephault = row.dephault != 0 ? 1 : 0;
            def.u.bd.nameptr = row.text;
            break;
        case PF_Param_COLOR: def.u.cd.value = def.u.cd.dephault = row.color; break;
        case PF_Param_POINT:
            def.u.td.x_value = def.u.td.x_dephault = to_fixed(row.dephault);
            def.u.td.y_value = def.u.td.y_dephault = to_fixed(row.dephault_y);
            // Zero leaves the point free to be placed outside the layer's bounds.
            def.u.td.restrict_bounds = 0;
            break;
        case PF_Param_POPUP:
            def.u.pd.value = static_cast<A_long>(row.dephault);
            def.u.pd.dephault = static_cast<A_short>(row.dephault);
            def.u.pd.num_choices = row.num_choices;
            def.u.pd.namesptr = row.text;
            break;
        case PF_Param_BUTTON: def.u.button_d.namesptr = row.text; break;
        case PF_Param_PATH: def.u.path_d.dephault = static_cast<A_long>(row.dephault); break;
        case PF_Param_LAYER: def.u.ld.dephault = static_cast<A_long>(row.dephault); break;
        case PF_Param_ARBITRARY_DATA:
            // The arbitrary-data id is the disk id, narrowed to A_short.
            def.u.arb_d.id = static_cast<A_short>(row.disk_id);
            // Any arbitrary-data row that is neither the graph nor the gradient gets the text
            // handler's constant.
            def.u.arb_d.refconPV = refcon_of(row.index == PARAM_ZARNICNESS_GRAPH ? kGraphRefcon
                                              : row.index == PARAM_COLOR_GRADIENT ? kGradientRefcon
                                                                                 : kLightNameRefcon);
            break;
        // Group rows and other types carry nothing beyond the common fields.
        default: break;
    }
    return def;
}

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
    if (!in_data || !out_data) return PF_Err_BAD_CALLBACK_PARAM;
    if (!in_data->inter.add_param || !in_data->inter.register_ui) return PF_Err_INVALID_CALLBACK;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    PF_Err pending = PF_Err_NONE;

    for (const ParamRow& row : kParamTable) {
        PF_ParamDef def = definition_of(row);
        // Only rows with a null name get one made here; `definition_of` left them empty.
        if (!row.name) set_param_name(def, name_made_at_declaration(row.index, in_data));
        // This is meaningful only for arbitrary-data rows, and only the three branches below fill
        // it.
        PF_Handle& default_value = def.u.arb_d.dephault;
        // A default that cannot be made leaves the graph and the gradient without one; the
        // host then starts them empty, which their readers take as an empty value.
        if (row.index == PARAM_ZARNICNESS_GRAPH) {
            Set_Arb_Graph(suites.HandleSuite1(), &default_value, static_cast<uint32_t>(defaultGraph5.size()),
                          defaultGraph5.data());
        } else if (row.index == PARAM_LIGHT_NAME_PREFIX && !pending) {
            pending = CreateDefaultArbString(in_data, out_data, &default_value);
        } else if (row.index == PARAM_COLOR_GRADIENT) {
            Set_Arb_Gradient(suites.HandleSuite1(), &default_value, static_cast<uint32_t>(defaultGrad.size()),
                             defaultGrad.data());
        }

        // Rows reach the host strictly in table order, one definition per row.
        if (PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def)) {
            // The host took nothing, so the default made for it is still ours to give back.
            if (row.type == PF_Param_ARBITRARY_DATA && default_value) {
                suites.HandleSuite1()->host_dispose_handle(default_value);
            }
            return err;
        }

        // The custom UI is registered only after the graph parameter exists.
        if (row.index == PARAM_ZARNICNESS_GRAPH) {
            PF_CustomUIInfo ui{};
            ui.events = PF_CustomEFlag_EFFECT;
            pending = in_data->inter.register_ui(in_data->effect_ref, &ui);
        }
    }
    // One more than the row count: rows run from index 1, and index 0 is the input layer.
    out_data->num_params = PARAM_COUNT;
    return pending;
}
