/*
 * Turns a composition file into words about the paths the effect would stroke, meeting the effect
 * layer's shape items, text outlines or masks, or the composition's lights, the same way the
 * effect meets them. The shape walk (walk, shape_items) and the light filters (lights_on,
 * lights_followed) are shared by the three public reports. missing_paths says what the layer
 * lacks, paths_without_length says why every path read has no length, and parametric_shapes names
 * shape items the effect passes over. Long lists are cut to kListed entries plus a count of the
 * rest.
 */
#include "path_sources.hpp"

#include <algorithm>
#include <set>

#include "json_text.hpp"
#include "param_reference.hpp"
#include "render_progress.hpp"
#include "word_list.hpp"

namespace render_tool {

namespace {

// Past this many, a list of paths or items says how many more there are.
constexpr size_t kListed = 3;

// The match names the walk tells items apart by; a path item's outline sits in a child property,
// and a group's items sit under its kGroupItems child, not directly under the group.
constexpr const char* kPathItem = "ADBE Vector Shape - Group";
constexpr const char* kGroup = "ADBE Vector Group";
constexpr const char* kGroupItems = "ADBE Vectors Group";

// Gives the type word for the three parametric shapes and nullptr for anything else, so the caller
// uses one result both as the test and as the label.
const char* parametric_type(const std::string& match_name) {
    if (match_name == "ADBE Vector Shape - Rect") return "rect";
    if (match_name == "ADBE Vector Shape - Ellipse") return "ellipse";
    if (match_name == "ADBE Vector Shape - Star") return "star";
    return nullptr;
}

// A shape layer's items as the effect meets them: those switched on, in groups switched on,
// each with its place in the file.
struct ShapeItems {
    std::vector<std::pair<std::string, const sim::Outline*>> paths;  // switched on
    size_t paths_off = 0;                                            // switched off, or in a group that is
    std::vector<std::string> parametric;                             // "place (type)", switched on
};

// Depth first, in file order. `on` carries the switched-on state of every enclosing group, so an
// item counts as on only when it and all its groups are on. A group's items are placed under its
// own place with "contents" added.
void walk(const std::vector<sim::Property>& items, const std::string& place, bool on, ShapeItems& out) {
    for (size_t i = 0; i < items.size(); ++i) {
        const sim::Property& item = items[i];
        const std::string here = sim::json_element_place(place, i);
        const bool item_on = on && item.enabled;
        if (item.match_name == kPathItem) {
            // A switched-on path item without a shape child is neither listed nor counted as off.
            const sim::Property* shape = item.child("ADBE Vector Shape");
            if (!item_on) ++out.paths_off;
            else if (shape) out.paths.emplace_back(here, &shape->outline);
        } else if (item.match_name == kGroup) {
            // A group with no items child is skipped whole; a group switched off passes false
            // down, so each path item inside it counts as off, however it is set itself.
            if (const sim::Property* inner = item.child(kGroupItems))
                walk(inner->children, sim::json_member_place(here, "contents"), item_on, out);
        } else if (const char* type = parametric_type(item.match_name)) {
            // Parametric shapes that are switched off are dropped, not counted.
            if (item_on) out.parametric.push_back(here + " (" + type + ")");
        }
    }
}

// Only a vector layer with a root contents group is walked; any other layer gives empty items. The
// walk starts switched on: the layer's own switch is not looked at here.
ShapeItems shape_items(const sim::CompositionFile& file, size_t layer) {
    ShapeItems out;
    const sim::Layer& l = file.comp->layer(layer);
    const sim::Property* contents = l.root.child("ADBE Root Vectors Group");
    if (l.type == AEGP_ObjectType_VECTOR && contents)
        walk(contents->children, sim::json_member_place(sim::json_element_place("$.layers", layer), "contents"), true,
             out);
    return out;
}

// What a layer would give an effect that strokes its masks, shapes or outlines; empty for
// nothing.
std::string what_it_has(const sim::CompositionFile& file, size_t layer) {
    const sim::Layer& l = file.comp->layer(layer);
    // Only switched-on path items count, so a shape layer whose items are all off has nothing to
    // offer.
    if (l.type == AEGP_ObjectType_VECTOR) return shape_items(file, layer).paths.empty() ? "" : "path items";
    if (l.type == AEGP_ObjectType_TEXT) return l.text_outlines.empty() ? "" : "outlines";
    // Every layer type other than shape and text is judged by its masks.
    return l.masks.empty() ? "" : "masks";
}

// The first other layer with something to stroke, for an effect put on the wrong layer.
std::string other_layer_hint(const sim::CompositionFile& file) {
    // Skips the effect's own layer and returns at the first candidate in index order, so later
    // ones are never named. The text starts with "; " to be appended to a lack message, e.g. ";
    // layer 2 \"Logo\" has masks (\"effect\": {\"layer\": 2} puts the effect on it)".
    for (size_t i = 0; i < file.comp->num_layers(); ++i) {
        if (i == file.effect_layer) continue;
        const std::string has = what_it_has(file, i);
        if (has.empty()) continue;
        return "; " + layer_words(file, i) + " has " + has + " (\"effect\": {\"layer\": " + std::to_string(i) +
               "} puts the effect on it)";
    }
    return "";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The light layers the effect follows at comp time `seconds`, before the name filter.
std::vector<size_t> lights_on(const sim::CompositionFile& file, double seconds) {
    std::vector<size_t> on;
    for (size_t i = 0; i < file.comp->num_layers(); ++i) {
        const sim::Layer& l = file.comp->layer(i);
        // The in point is inclusive and the out point exclusive: a light from 0 to 5 is on at 4.99
        // but not at 5.
        if (l.type == AEGP_ObjectType_LIGHT && l.video_on && seconds >= l.in_point && seconds < l.out_point)
            on.push_back(i);
    }
    return on;
}

// A layer past the end of the names list reads as the static empty string, so a reference can be
// returned in both cases; callers fall back to the layer's number for an empty name.
const std::string& file_name(const sim::CompositionFile& file, size_t layer) {
    static const std::string none;
    return layer < file.layer_names.size() ? file.layer_names[layer] : none;
}

std::vector<size_t> lights_followed(const sim::CompositionFile& file, const PathChoice& choice, double seconds) {
    std::vector<size_t> followed;
    for (size_t i : lights_on(file, seconds))
        if (file_name(file, i).rfind(choice.light_prefix, 0) == 0) followed.push_back(i);
    return followed;
}

// Three checks, each narrower than the last: no light layers at all, none active at `seconds`,
// none whose name has the prefix. Empty as soon as some light is followed.
std::string missing_lights(const sim::CompositionFile& file, const PathChoice& choice, double seconds) {
    size_t lights = 0;
    for (size_t i = 0; i < file.comp->num_layers(); ++i) lights += file.comp->layer(i).type == AEGP_ObjectType_LIGHT;
    const std::string follows = "\"Use Light Motion Paths\" is on, and ";
    if (lights == 0) return follows + "the composition has no lights whose motion paths it could follow";
    const std::vector<size_t> on = lights_on(file, seconds);
    if (on.empty())
        return follows + "none of the composition's lights is switched on and active at t = " +
               format_seconds(seconds) + " s";
    if (!lights_followed(file, choice, seconds).empty()) return "";
    std::vector<std::string> names;
    for (size_t i : on)
        names.push_back(file_name(file, i).empty() ? "layer " + std::to_string(i) : quoted(file_name(file, i)));
    return "no light's name starts with " + quoted(choice.light_prefix) + " (\"Filter Lights by Name\" is on; " +
           (on.size() == 1 ? "the light is " : "the lights are ") + sim::word_list(names, "and") + ")";
}

// The paths the effect reads with a name for each (masks, path items, outlines).
std::vector<std::pair<std::string, const sim::Outline*>> outlines_read(const sim::CompositionFile& file,
                                                                       const PathChoice& choice) {
    // The effect layer's type picks the source: switched-on path items for shapes, every outline
    // for text, else the masks, all of them or only the one whose id equals choice.mask.
    std::vector<std::pair<std::string, const sim::Outline*>> out;
    const size_t index = file.effect_layer;
    const sim::Layer& l = file.comp->layer(index);
    if (l.type == AEGP_ObjectType_VECTOR) {
        for (const auto& [place, outline] : shape_items(file, index).paths)
            out.emplace_back("the path item at " + place, outline);
    } else if (l.type == AEGP_ObjectType_TEXT) {
        for (size_t i = 0; i < l.text_outlines.size(); ++i)
            out.emplace_back("outline " + std::to_string(i) + " of " + layer_words(file, index), &l.text_outlines[i]);
    } else {
        for (const sim::Mask& m : l.masks)
            if (choice.all_masks || m.id == choice.mask)
                out.emplace_back("mask " + std::to_string(m.id) + " of " + layer_words(file, index), &m.outline);
    }
    return out;
}

std::string point_text(double x, double y) { return "(" + number_text(x) + ", " + number_text(y) + ")"; }

// Why an outline has no length to stroke; empty when it may have one. A path has length
// only where its points or the handles of its segments lie apart.
std::string no_length(const sim::Outline& o) {
    // Each segment's four control points (start, its out handle, the end's in handle, end) are
    // compared with the first vertex; one point anywhere else means the path may have length. An
    // open path of n vertices has n - 1 segments, a closed one n, the last wrapping to vertex 0.
    const auto& v = o.vertices;
    if (v.empty()) return "has no vertices";
    // Caught before the loop, where an open single vertex would give zero segments and fall
    // through to the generic message.
    if (v.size() == 1 && o.open) return "is a single vertex";
    const double x = v[0].x, y = v[0].y;
    const size_t segments = o.open ? v.size() - 1 : v.size();
    for (size_t s = 0; s < segments; ++s) {
        const AEGP_MaskVertex& a = v[s];
        const AEGP_MaskVertex& b = v[(s + 1) % v.size()];
        // Handles are stored as offsets from their vertex, so they are added to it.
        for (const auto& [px, py] : {std::pair{a.x, a.y}, std::pair{a.x + a.tan_out_x, a.y + a.tan_out_y},
                                     std::pair{b.x + b.tan_in_x, b.y + b.tan_in_y}, std::pair{b.x, b.y}})
            if (px != x || py != y) return "";
    }
    // A closed single vertex reaches here only when its handles are zero as well. Two open
    // vertices at (10, 20) with no handles give "is an open path whose 2 vertices all lie at (10,
    // 20)".
    if (v.size() == 1) return "is a single vertex";
    return std::string(o.open ? "is an open" : "is a closed") + " path whose " + std::to_string(v.size()) +
           " vertices all lie at " + point_text(x, y);
}

size_t position_keyframes(const sim::Layer& l) {
    const sim::Property& position = l.transform("ADBE Position");
    // With separated dimensions, keyframe times are merged across the followers, so a key at the
    // same time in two dimensions counts once: X at 0 and 1 plus Y at 1 gives 2.
    if (!position.separated) return position.keys.size();
    std::set<double> times;
    for (const sim::Property& dimension : position.followers)
        for (const sim::Keyframe& k : dimension.keys) times.insert(k.time);
    return times.size();
}

}  // namespace

std::string layer_words(const sim::CompositionFile& file, size_t layer) {
    const std::string& name = file_name(file, layer);
    return "layer " + std::to_string(layer) + (name.empty() ? "" : " " + quoted(name));
}

std::string missing_paths(const sim::CompositionFile& file, const PathChoice& choice, double seconds) {
    // With light motion paths on, masks and shape items are not looked at at all.
    if (choice.light_paths) return missing_lights(file, choice, seconds);
    const size_t index = file.effect_layer;
    const sim::Layer& l = file.comp->layer(index);
    if (l.type == AEGP_ObjectType_VECTOR) {
        const ShapeItems items = shape_items(file, index);
        if (!items.paths.empty()) return "";
        // "switched on" is said only when some path item exists but is off.
        std::string lacks = "shape " + layer_words(file, index) +
                            (items.paths_off > 0 ? " has no path items switched on" : " has no path items");
        if (!items.parametric.empty()) lacks += " (its parametric shapes cannot be read as paths)";
        return lacks + other_layer_hint(file);
    }
    if (l.type == AEGP_ObjectType_TEXT) {
        if (!l.text_outlines.empty()) return "";
        return "text " + layer_words(file, index) + " has no outlines" + other_layer_hint(file);
    }
    if (l.masks.empty()) return layer_words(file, index) + " has no masks" + other_layer_hint(file);
    if (choice.all_masks) return "";
    // Mask 0 gets its own message because it names no mask by its meaning, not because no mask has
    // that id.
    if (choice.mask == 0)
        return "\"Mask\" is 0, which names none of the masks of " + layer_words(file, index) +
               ": with \"Use All Masks\" off only the mask \"Mask\" names is stroked";
    for (const sim::Mask& m : l.masks)
        if (m.id == choice.mask) return "";
    return "\"Mask\" " + std::to_string(choice.mask) + " names no mask of " + layer_words(file, index);
}

std::string paths_without_length(const sim::CompositionFile& file, const PathChoice& choice, double seconds) {
    // Returns empty at the first path that may have length, so reasons are kept only when every
    // path read lacks it. With nothing read at all the result is empty as well: that case is
    // missing_paths' to report.
    std::vector<std::string> reasons;
    if (choice.light_paths) {
        for (size_t i : lights_followed(file, choice, seconds)) {
            // A light with fewer than two position keyframes has a motion path of no length.
            const size_t keys = position_keyframes(file.comp->layer(i));
            if (keys >= 2) return "";
            reasons.push_back("the motion path of light " + layer_words(file, i) +
                              (keys == 0 ? " has no keyframes" : " has a single keyframe"));
        }
    } else {
        for (const auto& [name, outline] : outlines_read(file, choice)) {
            const std::string why = no_length(*outline);
            if (why.empty()) return "";
            reasons.push_back(name + " " + why);
        }
    }
    if (reasons.empty()) return "";
    // Five reasons with kListed 3 keep three and end "; and 2 more like them".
    const size_t more = reasons.size() > kListed ? reasons.size() - kListed : 0;
    reasons.resize(reasons.size() - more);
    std::string text;
    for (const std::string& r : reasons) text += (text.empty() ? "" : "; ") + r;
    if (more > 0) text += "; and " + std::to_string(more) + " more like " + (more == 1 ? "it" : "them");
    return text + ": a stroke needs a path of some length";
}

std::string parametric_shapes(const sim::CompositionFile& file) {
    std::vector<std::string> items = shape_items(file, file.effect_layer).parametric;
    if (items.empty()) return "";
    // Here the count joins the list as its last item: four places give three of them and "1 more".
    const size_t more = items.size() > kListed ? items.size() - kListed : 0;
    items.resize(items.size() - more);
    if (more > 0) items.push_back(std::to_string(more) + " more");
    return layer_words(file, file.effect_layer) + " holds parametric shapes, which the effect cannot read as paths " +
           "and does not stroke: " + sim::word_list(items, "and") +
           "; in a composition file, give each outline as a \"path\" item";
}

}  // namespace render_tool
