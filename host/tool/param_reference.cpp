/*
 * Generates the Markdown parameter reference from the parameter definitions a loaded effect
 * declares. After a fixed introduction, it walks the definitions in index order and starts a new
 * heading and table whenever the group path changes. It writes one row per parameter that has a
 * unique name, with helpers formatting each column. Notes whose first parameter falls in a table
 * are listed below it. The default width graph and gradient are read from a live instance's bytes
 * and written as JSON blocks at the end.
 */
#include "param_reference.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "arb_bytes.hpp"
#include "param_names.hpp"
#include "param_notes.hpp"
#include "popup_choices.hpp"
#include "word_list.hpp"

namespace render_tool {

namespace {

// Raw 16.16 fixed-point values are divided by this: 3276800 / 65536 = 50.
constexpr double kFixedOne = 65536.0;
// 16.16 fixed point holds about +-32767: the tool's bounds for angles and points.
constexpr const char* kFixedRange = "-32767 to 32767";

constexpr const char* kIntroduction = R"md(# Effect parameters

Made by `build/zarnic_render --list-params` from the parameters the plug-in module declares;
a test keeps this file equal to that output. `docs/composition-format.md` says how a
composition file sets them: each member of `"effect": {"params": {...}}` names a parameter
and gives its value, for example `"Stroke Width": 22` or `"Flat Pen/Line Cap": 3`.

- **Names.** A parameter is named as listed. Two parameters share some names; the listed
  name then puts the parameter's group before it (`"Repeater/Hue Shift"`) or, for twins in
  one group, the case the twin serves (`"Flat Pen/Line Cap"` for the flat pen, `"Round
  Pen/Line Cap"` for the round pen; `"With Dashes/Width Scope"` is the one used while
  dashes are on). The bare shared name is refused. A nameless checkbox is named by its
  label. Every parameter can also be named by its index in decimal (`"34"`).
- **Popups** take a choice by its name as the table lists it (`"Pen Shape": "Flat (2D)"`)
  or by its number, counted from 1 over every line of the popup, *separator lines
  included*: a separator takes a number of its own but cannot be chosen, and a file that
  chooses one is refused when it is read, with the choices listed. "Width Control Mode" 6
  is "Curve Graph"; 2 and 5 are separators.
- **Colours** are `[alpha, red, green, blue]` or `[red, green, blue]` (alpha 1), each 0
  to 1: *alpha first*, so `[1, 0, 0, 0.5]` is an opaque dark blue, and a half-transparent
  red is `[0.5, 1, 0, 0]`. **Gradient stops** are `{"position": p, "color": [alpha, red,
  green, blue]}`: alpha first, as in colours; positions 0 to 1.
- **Checkboxes** take `true` or `false` (also as the strings `"true"` and `"false"`, or 1
  or 0); **angles** are degrees; **points** are x, y in the pixels of the layer the effect
  sits on, from its top-left corner; whole numbers are rounded. Percent values are given
  in percent (`"Trim End": 90`).
- **Ranges** are the values accepted, both bounds included; a value outside is refused
  when the file is read (a whole number's before it is rounded: "Total Copies" 0.5 is
  refused). A parameter is set once: the same parameter named twice (by its name and its
  index, or by both names of a checkbox with a label) is refused.
- Between keyframes, numbers, angles, points and colours change at an even pace (linear,
  no easing); popups, checkboxes and masks keep a key's value until the next key.
- A point's **default** is in percent of the layer's width and height. The render tool
  gives the effect's layer the composition's size, so 50 %, 50 % is the composition's
  centre.
- Parameters marked "no keyframes" take a single value, not `{"keys": [...]}`.
- The notes under a table say what the table cannot: units, what a choice does, how the
  repeater's settings grow from copy to copy, and which rows change nothing in a file.
)md";

// A '|' in a name or choice would end the Markdown cell, so it is escaped.
std::string cell_text(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

// A separator keeps its place in the numbering but is shown as the word "separator".
std::string choice_text(const std::string& choice) { return is_separator(choice) ? "separator" : choice; }

// Numbered from 1 over every line, the way a file picks by number: "A", a separator and "B" give
// "1 A; 2 separator; 3 B".
std::string choices_text(const PF_ParamDef& def) {
    std::string out;
    const std::vector<std::string> list = popup_choices(def);
    for (size_t i = 0; i < list.size(); ++i)
        out += (i ? "; " : "") + std::to_string(i + 1) + " " + choice_text(list[i]);
    return out;
}

bool percent(const PF_ParamDef& def) {
    const PF_ValueDisplayFlags flags =
        def.param_type == PF_Param_FIX_SLIDER ? def.u.fd.display_flags : def.u.fs_d.display_flags;
    // Only the two slider types can show as percent, and only with the display flag set.
    return (def.param_type == PF_Param_FIX_SLIDER || def.param_type == PF_Param_FLOAT_SLIDER) &&
           (flags & PF_ValueDisplayFlag_PERCENT);
}

std::string type_text(const PF_ParamDef& def) {
    std::string type;
    switch (def.param_type) {
        case PF_Param_SLIDER: type = "whole number"; break;
        case PF_Param_FIX_SLIDER:
        case PF_Param_FLOAT_SLIDER: type = percent(def) ? "percent" : "number"; break;
        case PF_Param_ANGLE: type = "angle"; break;
        case PF_Param_CHECKBOX: type = "checkbox"; break;
        case PF_Param_COLOR: type = "colour"; break;
        case PF_Param_POINT: type = "point"; break;
        case PF_Param_POPUP: type = "popup"; break;
        case PF_Param_PATH: type = "mask"; break;
        case PF_Param_LAYER: type = "layer"; break;
        case PF_Param_ARBITRARY_DATA:
            switch (arb_kind(def)) {
                case ArbKind::Graph: type = "width graph"; break;
                case ArbKind::Gradient: type = "gradient"; break;
                case ArbKind::Text: type = "text"; break;
                case ArbKind::Unknown: type = "data"; break;
            }
            break;
        default: type = "none";
    }
    // Applies to any type: a parameter that cannot vary over time is marked in its type column.
    if (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) type += ", no keyframes";
    return type;
}

std::string range_text(const PF_ParamDef& def) {
    auto span = [](double low, double high) { return number_text(low) + " to " + number_text(high); };
    switch (def.param_type) {
        case PF_Param_SLIDER: return span(def.u.sd.valid_min, def.u.sd.valid_max);
        // Fixed-slider bounds are stored as 16.16 and are converted as the defaults are.
        case PF_Param_FIX_SLIDER: return span(def.u.fd.valid_min / kFixedOne, def.u.fd.valid_max / kFixedOne);
        case PF_Param_FLOAT_SLIDER: return span(def.u.fs_d.valid_min, def.u.fs_d.valid_max);
        // Angles and points report the fixed-point span, not bounds of their own.
        case PF_Param_ANGLE: return std::string(kFixedRange) + " degrees";
        case PF_Param_CHECKBOX: return "true or false";
        case PF_Param_COLOR: return "each channel 0 to 1";
        case PF_Param_POINT: return std::string("x and y ") + kFixedRange;
        // num_choices counts separator lines too, matching the numbering of choices_text.
        case PF_Param_POPUP: return "1 to " + std::to_string(def.u.pd.num_choices);
        case PF_Param_PATH: return "a mask id, 0 for none";
        case PF_Param_LAYER: return "`{\"layer\": name or index}` or `{\"layer\": null}`";
        case PF_Param_ARBITRARY_DATA:
            switch (arb_kind(def)) {
                case ArbKind::Graph: return "2 to 1000 points, x and y 0 to 1";
                case ArbKind::Gradient: return "1 to 256 stops";
                case ArbKind::Text: return "at most 63 bytes";
                case ArbKind::Unknown: break;
            }
            return "";
        default: return "";
    }
}

std::string colour_text(const PF_Pixel8& c) {
    // An 8-bit channel becomes 0 to 1, rounded to three places: 128 gives 0.502. Alpha is printed
    // first, as files give it.
    auto channel = [](int v) { return number_text(std::round(v / 255.0 * 1000.0) / 1000.0); };
    return "[" + channel(c.alpha) + ", " + channel(c.red) + ", " + channel(c.green) + ", " + channel(c.blue) + "]";
}

std::string default_text(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_SLIDER: return number_text(def.u.sd.dephault);
        case PF_Param_FIX_SLIDER: return number_text(def.u.fd.dephault / kFixedOne);
        case PF_Param_FLOAT_SLIDER: return number_text(def.u.fs_d.dephault);
        case PF_Param_ANGLE: return number_text(def.u.ad.dephault / kFixedOne);
        case PF_Param_CHECKBOX: return def.u.bd.dephault ? "true" : "false";
        case PF_Param_COLOR: return colour_text(def.u.cd.dephault);
        case PF_Param_POINT:
            // The stored point default is printed with a percent sign, as a share of the layer's
            // size.
            return number_text(def.u.td.x_dephault / kFixedOne) + " %, " +
                   number_text(def.u.td.y_dephault / kFixedOne) + " % of the layer's size";
        case PF_Param_POPUP: {
            const std::vector<std::string> list = popup_choices(def);
            const auto n = static_cast<size_t>(def.u.pd.dephault);
            // A default outside the list is printed as a bare number, without a choice name.
            return std::to_string(n) + (n >= 1 && n <= list.size() ? " (" + choice_text(list[n - 1]) + ")" : "");
        }
        case PF_Param_PATH: {
            // A host turns the default into the id of the layer's mask at that place.
            const A_long n = def.u.path_d.dephault;
            // 1 is the first mask, a larger number that mask's place, and 0 or less none.
            return n == 1 ? "the layer's first mask" : n > 1 ? "the layer's mask number " + std::to_string(n) : "none";
        }
        case PF_Param_LAYER: return def.u.ld.dephault == PF_LayerDefault_MYSELF ? "this layer" : "none";
        // Graph and gradient defaults are too long for a cell; they are written after the tables.
        case PF_Param_ARBITRARY_DATA: return arb_kind(def) == ArbKind::Text ? "empty" : "below";
        default: return "";
    }
}

std::string graph_json(const std::vector<sim::GraphPoint>& points) {
    std::string out = "{\"graph\": [\n";
    for (size_t i = 0; i < points.size(); ++i) {
        const sim::GraphPoint& p = points[i];
        out += "  {\"x\": " + number_text(p.x) + ", \"y\": " + number_text(p.y) + ", \"in\": [" + number_text(p.in_x) +
               ", " + number_text(p.in_y) + "], \"out\": [" + number_text(p.out_x) + ", " + number_text(p.out_y) + "]" +
               (p.linear ? ", \"linear\": true" : "") + "}" + (i + 1 < points.size() ? "," : "") + "\n";
    }
    return out + "]}";
}

std::string gradient_json(const std::vector<sim::GradientStop>& stops) {
    std::string out = "{\"gradient\": [\n";
    for (size_t i = 0; i < stops.size(); ++i) {
        const sim::GradientStop& s = stops[i];
        out += "  {\"position\": " + number_text(s.position) + ", \"color\": [" + number_text(s.alpha) + ", " +
               number_text(s.red) + ", " + number_text(s.green) + ", " + number_text(s.blue) + "]}" +
               (i + 1 < stops.size() ? "," : "") + "\n";
    }
    return out + "]}";
}

// The groups holding a parameter, outermost first ("Repeater / Transform").
class GroupPath {
public:
    // Must see every definition in order, group markers included. A group start's own row already
    // counts as inside that group.
    void step(const PF_ParamDef& def) {
        if (def.param_type == PF_Param_GROUP_START) path_.push_back(declared_name(def));
        if (def.param_type == PF_Param_GROUP_END && !path_.empty()) path_.pop_back();
    }
    std::string heading() const {
        std::string out;
        for (const std::string& g : path_) out += (out.empty() ? "" : " / ") + g;
        return out.empty() ? "Outside any group" : out;
    }

private:
    std::vector<std::string> path_;
};

// The listed name and, for a checkbox with a name and a label of its own, the label, which
// a file may use as well.
std::string name_cell(const PF_ParamDef& def, const std::string& unique) {
    const bool labelled = def.param_type == PF_Param_CHECKBOX && def.u.bd.nameptr && *def.u.bd.nameptr &&
                          !declared_name(def).empty() && unique != def.u.bd.nameptr;
    return cell_text(unique) + (labelled ? " (or its label, " + cell_text(def.u.bd.nameptr) + ")" : "");
}

// A list item wrapped to the width of the text around it, its later lines indented under
// the first's text.
std::string list_item(const std::string& text) {
    constexpr size_t kWidth = 90;
    std::string out = "-", line = "-";
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        // A word goes to a new line when it would pass 90 characters: a line of 85 plus a 6-letter
        // word makes 92. The second test keeps a word longer than the width on the line it starts,
        // rather than leaving a line that holds only the dash.
        if (line.size() + 1 + word.size() > kWidth && line.size() > 2) {
            out += "\n  " + word;
            line = "  " + word;
        } else {
            out += " " + word;
            line += " " + word;
        }
    }
    return out + "\n";
}

// The notes on the parameters of one table, as a list under it, each note once, under the
// table of its first parameter.
std::string notes_text(const std::vector<int>& section, const std::vector<PF_ParamDef>& defs,
                       const ParamNames& names) {
    std::string text;
    // Each note is matched against its first parameter only, so a note about several parameters
    // prints once even when they span tables.
    for (const ParamNote& note : param_notes()) {
        if (note.about.empty() || !note_applies(note, defs)) continue;
        if (std::find(section.begin(), section.end(), note.about.front().index) == section.end()) continue;
        std::vector<std::string> subjects;
        for (const ParamNote::About& about : note.about)
            subjects.push_back("**" + names.unique_name(about.index) + "**");
        const std::string who = sim::word_list(subjects, "and");
        text += list_item(who + ": " + note.text);
    }
    // The leading newline sets the list apart from the table above it.
    return text.empty() ? "" : "\n" + text;
}

// What the parameter's values do where its row says it; empty for most.
std::string value_note(int index, const std::vector<PF_ParamDef>& defs) {
    for (const ParamNote& note : value_notes())
        if (note.about.size() == 1 && note.about.front().index == index && note_applies(note, defs)) return note.text;
    return "";
}

constexpr const char* kTableHead =
    "| index | name | type | range | default | choices |\n|---|---|---|---|---|---|\n";

}  // namespace

std::string number_text(double value) {
    char text[32];
    // %.6g keeps six significant digits: 1/3 prints "0.333333" and ten million "1e+07".
    std::snprintf(text, sizeof text, "%.6g", value);
    // Negative zero prints as "-0" under %g, so it is mapped to "0".
    return std::string(text) == "-0" ? "0" : text;
}

std::string parameter_reference(const sim::EffectHost& host, const sim::Instance& fx) {
    const std::vector<PF_ParamDef>& defs = host.definitions();
    const ParamNames names(defs);
    std::ostringstream out;
    out << kIntroduction;
    GroupPath groups;
    std::string heading;
    std::vector<int> section;  // the indices in the current heading's table
    std::string defaults;
    // Writes the notes of the table just finished. It runs before each new heading and once after
    // the loop.
    const auto end_section = [&] {
        if (!section.empty()) out << notes_text(section, defs, names);
        section.clear();
    };
    for (size_t i = 1; i < defs.size(); ++i) {
        const PF_ParamDef& def = defs[i];
        // Steps the group path before the unnamed rows are skipped, since group markers have no
        // unique name but still change the path.
        groups.step(def);
        const int index = static_cast<int>(i);
        // Group markers, buttons and parameters with no unique name get no row.
        if (names.unique_name(index).empty()) continue;
        // A group path reached again after another group starts a second table under the same
        // heading.
        if (groups.heading() != heading) {
            end_section();
            heading = groups.heading();
            out << "\n## " << heading << "\n\n" << kTableHead;
        }
        section.push_back(index);
        out << "| " << index << " | " << name_cell(def, names.unique_name(index)) << " | " << type_text(def) << " | "
            << range_text(def) << " | " << cell_text(default_text(def)) << " | "
            << cell_text(def.param_type == PF_Param_POPUP ? choices_text(def) : value_note(index, defs)) << " |\n";
        const ArbKind kind = arb_kind(def);
        if (kind == ArbKind::Graph || kind == ArbKind::Gradient) {
            // The defaults come from the instance's stored bytes, not from the definition.
            const std::vector<uint8_t> bytes = fx.arb_bytes(index);
            const std::string value =
                kind == ArbKind::Graph ? graph_json(graph_points(bytes)) : gradient_json(gradient_stops(bytes));
            defaults += "\n\"" + names.unique_name(index) + "\" (" + std::to_string(index) + "):\n\n```json\n" + value +
                        "\n```\n";
        }
    }
    end_section();
    // The section is written only when at least one graph or gradient parameter was listed.
    if (!defaults.empty()) out << "\n## Defaults of the width graph and the gradient\n" << defaults;
    return out.str();
}

}  // namespace render_tool
