/*
 * Reads a JSON description of a composition into a CompositionFile: a Comp with its layers,
 * transforms, masks, shape contents, text outlines and parent links, plus the effect's layer and
 * parameter values. read_composition_file loads the bytes and hands them to parse_composition,
 * which checks size and bracket nesting before parsing and then runs read_document over the tree.
 * Each reader checks a value's JSON type, its allowed members and its range, and throws Failure
 * with the place of the bad value, rooted at "$". parse_composition turns that into "name: place:
 * message" and empties the output, so a caller never sees a half-read composition.
 */
#include "composition_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>
#include <utf8.h>

#include "json_text.hpp"
#include "nearest_names.hpp"

namespace sim {

namespace {

using json = nlohmann::json;

// Coordinates, values and times beyond these are refused: no comp needs them and the host's
// 32-bit times and the renderer's doubles stay far from overflow.
constexpr double kMaxCoordinate = 1e9;
// Bounds every time read here, both directions: layer start, in and out points, and keyframe
// times.
constexpr double kMaxSeconds = 1e6;
// A mask's id is a host's 32-bit number, 0 naming none; "Mask" may name any, so the effect's
// values reach that far, and the render tool holds each to its parameter's range.
constexpr int64_t kMaxMaskId = 0xFFFFFFFFll;
// As a double this is 4294967295, and it bounds each number of an effect parameter's value in both
// directions.
constexpr double kMaxParamNumber = static_cast<double>(kMaxMaskId);
// Serves as two limits: the count of UTF-16 units in "name_utf16" and the byte length of a UTF-8
// "name".
constexpr size_t kMaxNameUnits = 1024;
constexpr size_t kMaxTextBytes = 4096;
// Graph curves take 2 to this many points, gradients 1 to kMaxGradientStops stops, and all-digit
// parameter names must lie in 1 to kMaxParamIndex.
constexpr size_t kMaxGraphPoints = 1000;
constexpr size_t kMaxGradientStops = 256;
constexpr int kMaxParamIndex = 160;
// A value takes at most 4 numbers (a colour); more are read, within reason, so that the
// render tool can say what the parameter takes rather than this reader an element count.
constexpr size_t kMaxParamNumbers = 1000;

// Thrown by every reader below; `where` is the place of the offending value and `what` the
// message. Only parse_composition catches it.
struct Failure {
    std::string where, what;
};

// Every check in this file ends here, so a reader stops at the first problem it meets instead of
// collecting several.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw Failure{where, what}; }

std::string at(const std::string& where, const std::string& key) { return json_member_place(where, key); }
std::string at(const std::string& where, size_t index) { return json_element_place(where, index); }

// Names a JSON value's kind for messages; integers, unsigned and floating values, and any other
// type the switch does not list, all report as "a number".
const char* kind_of(const json& j) {
    switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "a number";
    }
}

// Rejects any member not in `allowed` but requires none of them; presence is checked later with
// require. Returns `j` so a caller can check and bind in one step.
const json& object(const json& j, const std::string& where, std::initializer_list<const char*> allowed) {
    if (!j.is_object()) fail(where, std::string("expected an object, found ") + kind_of(j));
    for (const auto& item : j.items()) {
        const std::string& key = item.key();
        if (std::none_of(allowed.begin(), allowed.end(), [&key](const char* a) { return key == a; }))
            fail(at(where, key), "unknown member");
    }
    return j;
}

// Returns a pointer into `obj`, valid while the parsed document lives, or nullptr when the member
// is absent.
const json* find(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

const json& require(const json& obj, const std::string& where, const char* key) {
    const json* j = find(obj, key);
    if (!j) fail(where, std::string("missing member \"") + key + "\"");
    return *j;
}

// Bounds are inclusive. For example 2e9 for a coordinate fails with "out of range: 2e+09 is not in
// [-1e+09, 1e+09]".
double number(const json& j, const std::string& where, double lo, double hi) {
    if (!j.is_number()) fail(where, std::string("expected a number, found ") + kind_of(j));
    const double v = j.get<double>();
    if (!std::isfinite(v)) fail(where, "not a finite number");
    if (v < lo || v > hi) {
        std::ostringstream s;
        s << "out of range: " << v << " is not in [" << lo << ", " << hi << "]";
        fail(where, s.str());
    }
    return v;
}

// Range is checked in doubles first, then wholeness: 3.0 passes as 3, while 2.5 fails with
// "expected a whole number".
int64_t integer(const json& j, const std::string& where, int64_t lo, int64_t hi) {
    const double v = number(j, where, static_cast<double>(lo), static_cast<double>(hi));
    if (v != std::floor(v)) fail(where, "expected a whole number");
    return static_cast<int64_t>(v);
}

bool boolean(const json& j, const std::string& where) {
    if (!j.is_boolean()) fail(where, std::string("expected true or false, found ") + kind_of(j));
    return j.get<bool>();
}

// The limit is in bytes of the UTF-8 text, not in characters.
std::string string(const json& j, const std::string& where, size_t max_bytes) {
    if (!j.is_string()) fail(where, std::string("expected a string, found ") + kind_of(j));
    const std::string& s = j.get_ref<const std::string&>();
    if (s.size() > max_bytes) fail(where, "longer than " + std::to_string(max_bytes) + " bytes");
    return s;
}

// With min 2 and max 3 a four-element array gives "expected 2 to 3 elements, found 4"; when min
// equals max the "to" part is dropped.
const json& array(const json& j, const std::string& where, size_t min_n, size_t max_n) {
    if (!j.is_array()) fail(where, std::string("expected an array, found ") + kind_of(j));
    if (j.size() < min_n || j.size() > max_n)
        fail(where, "expected " + std::to_string(min_n) + (max_n > min_n ? " to " + std::to_string(max_n) : "") +
                        " elements, found " +
                        std::to_string(j.size()));
    return j;
}

// A bare number is accepted only where a single number may do (min_n at most 1) and becomes a
// one-element vector; where two or more are required it falls to array and fails as "expected an
// array, found a number".
std::vector<double> numbers(const json& j, const std::string& where, size_t min_n, size_t max_n, double lo,
                            double hi) {
    if (j.is_number() && min_n <= 1) return {number(j, where, lo, hi)};
    array(j, where, min_n, max_n);
    std::vector<double> v;
    for (size_t i = 0; i < j.size(); ++i) v.push_back(number(j[i], at(where, i), lo, hi));
    return v;
}

// Keyframe times must rise strictly: two keys at one time are one key.
void check_rising(const std::vector<double>& times, const std::string& where) {
    for (size_t i = 1; i < times.size(); ++i)
        if (!(times[i] > times[i - 1])) fail(at(at(where, "keys"), i), "keyframe times must rise");
}

// A property value: as it is, or {"keys": [{"t", "v", "in", "out"}]}.
void read_property(const json& j, const std::string& where, Property& p, size_t min_n, size_t max_n, double lo,
                   double hi, bool spatial = false) {
    if (!j.is_object()) {
        p.value = numbers(j, where, min_n, max_n, lo, hi);
        p.value.resize(static_cast<size_t>(p.dimensions()), 0.0);
        return;
    }
    object(j, where, {"keys"});
    const std::string keys_at = at(where, "keys");
    const json& keys = array(require(j, where, "keys"), keys_at, 1, kMaxKeys);
    std::vector<double> times;
    for (size_t k = 0; k < keys.size(); ++k) {
        const std::string kw = at(keys_at, k);
        // The allowed members differ by kind: tangents are part of a key only for spatial
        // properties.
        spatial ? object(keys[k], kw, {"t", "v", "in", "out"}) : object(keys[k], kw, {"t", "v"});
        Keyframe key;
        key.time = number(require(keys[k], kw, "t"), at(kw, "t"), -kMaxSeconds, kMaxSeconds);
        key.value = numbers(require(keys[k], kw, "v"), at(kw, "v"), min_n, max_n, lo, hi);
        key.value.resize(static_cast<size_t>(p.dimensions()), 0.0);
        // A tangent of two numbers fills only the first two slots of the key's tangent; the
        // remaining slot keeps what the Keyframe already held.
        for (auto [name, tangent] : {std::pair{"in", &key.in_tangent}, std::pair{"out", &key.out_tangent}}) {
            if (const json* t = find(keys[k], name)) {
                const std::vector<double> v = numbers(*t, at(kw, name), 2, 3, -kMaxCoordinate, kMaxCoordinate);
                std::copy(v.begin(), v.end(), tangent->begin());
            }
        }
        times.push_back(key.time);
        p.keys.push_back(std::move(key));
    }
    check_rising(times, where);
}

// "closed" defaults to true, so `open` starts false and only an explicit false opens the outline.
Outline read_outline(const json& j, const std::string& where, std::initializer_list<const char*> allowed) {
    object(j, where, allowed);
    Outline o;
    o.open = false;
    if (const json* c = find(j, "closed")) o.open = !boolean(*c, at(where, "closed"));
    const std::string vw = at(where, "vertices");
    const json& vs = array(require(j, where, "vertices"), vw, 1, kMaxVertices);
    for (size_t i = 0; i < vs.size(); ++i) {
        // Three to five numbers pass the count check here and fail on the next line; each vertex
        // needs exactly 2 or 6.
        const std::vector<double> v = numbers(vs[i], at(vw, i), 2, 6, -kMaxCoordinate, kMaxCoordinate);
        if (v.size() != 2 && v.size() != 6) fail(at(vw, i), "a vertex is [x, y] or [x, y, in x, in y, out x, out y]");
        // A plain [x, y] vertex gets zero tangents; six numbers give in and out tangents in that
        // order.
        AEGP_MaskVertex mv{v[0], v[1], 0, 0, 0, 0};
        if (v.size() == 6) mv = {v[0], v[1], v[2], v[3], v[4], v[5]};
        o.vertices.push_back(mv);
    }
    return o;
}

// Declared ahead because groups contain items and items may be groups.
void read_shape_items(const json& j, const std::string& where, std::vector<Property>& items, int depth);

// "type" is read before members are checked, so an unknown type is reported at "type" rather than
// as unknown members. The enabled lambda runs only after each branch's member check, so stray
// members are reported first.
Property read_shape_item(const json& j, const std::string& where, int depth) {
    if (!j.is_object()) fail(where, std::string("expected an object, found ") + kind_of(j));
    const std::string type = string(require(j, where, "type"), at(where, "type"), 64);
    auto enabled = [&] {
        const json* e = find(j, "enabled");
        return e ? boolean(*e, at(where, "enabled")) : true;
    };
    if (type == "path") {
        const Outline o = read_outline(j, where, {"type", "enabled", "closed", "vertices", "direction"});
        int direction = 1;
        // Direction must be a whole number from 1 to 3; it defaults to 1.
        if (const json* d = find(j, "direction")) direction = static_cast<int>(integer(*d, at(where, "direction"), 1, 3));
        return shape_path(o, direction, enabled());
    }
    if (type == "group") {
        object(j, where, {"type", "enabled", "transform", "contents"});
        Property group = shape_group({}, {}, enabled());
        if (const json* t = find(j, "transform")) {
            const std::string tw = at(where, "transform");
            object(*t, tw, {"anchor", "position", "scale", "skew", "skew_axis", "rotation"});
            Property& tg = *group.child("ADBE Vector Transform Group");
            const std::pair<const char*, const char*> names[] = {
                {"anchor", "ADBE Vector Anchor"}, {"position", "ADBE Vector Position"},
                {"scale", "ADBE Vector Scale"},   {"skew", "ADBE Vector Skew"},
                {"skew_axis", "ADBE Vector Skew Axis"}, {"rotation", "ADBE Vector Rotation"}};
            // Each transform member must carry exactly as many numbers as its property has
            // dimensions; skew alone is limited to ±85.
            for (const auto& [key, match] : names) {
                const json* v = find(*t, key);
                if (!v) continue;
                Property& p = *tg.child(match);
                const size_t n = static_cast<size_t>(p.dimensions());
                const double lo = std::string(key) == "skew" ? -85.0 : -kMaxCoordinate;
                const double hi = std::string(key) == "skew" ? 85.0 : kMaxCoordinate;
                read_property(*v, at(tw, key), p, n, n, lo, hi);
            }
        }
        if (const json* c = find(j, "contents"))
            read_shape_items(*c, at(where, "contents"), group.child("ADBE Vectors Group")->children, depth + 1);
        return group;
    }
    if (type == "rect" || type == "ellipse" || type == "star") {
        object(j, where, {"type", "enabled"});
        const char* match = type == "rect" ? "ADBE Vector Shape - Rect"
                            : type == "ellipse" ? "ADBE Vector Shape - Ellipse"
                                                : "ADBE Vector Shape - Star";
        return shape_parametric(match, enabled());
    }
    if (type == "other") {
        object(j, where, {"type", "enabled", "match_name"});
        const std::string match =
            string(require(j, where, "match_name"), at(where, "match_name"), AEGP_MAX_STREAM_MATCH_NAME_SIZE - 1);
        return shape_other(match, enabled());
    }
    // fail never returns, so no value follows it.
    fail(at(where, "type"), "unknown shape item type \"" + type + "\" (path, group, rect, ellipse, star, other)");
}

// Depth counts group nesting, with a layer's own contents at 0; the same kMaxVertices cap bounds
// how many items one level holds.
void read_shape_items(const json& j, const std::string& where, std::vector<Property>& items, int depth) {
    // The file's nesting limit already bounds this; the check names the place.
    if (depth > kMaxCompositionDepth) fail(where, "shape groups nested too deeply");
    array(j, where, 0, kMaxVertices);
    for (size_t i = 0; i < j.size(); ++i) items.push_back(read_shape_item(j[i], at(where, i), depth));
}

AEGP_ObjectType layer_type(const std::string& type, const std::string& where) {
    // Solid and null layers share one object type and differ only in how the file names them.
    if (type == "solid" || type == "null") return AEGP_ObjectType_AV;
    if (type == "shape") return AEGP_ObjectType_VECTOR;
    if (type == "text") return AEGP_ObjectType_TEXT;
    if (type == "light") return AEGP_ObjectType_LIGHT;
    if (type == "camera") return AEGP_ObjectType_CAMERA;
    fail(where, "unknown layer type \"" + type + "\" (solid, null, shape, text, light, camera)");
}

// Either form may be given, not both, and with neither the name is empty. utf8_name is filled only
// from "name", so a layer named by code units keeps an empty entry and cannot be referred to by
// name.
std::u16string read_name(const json& layer, const std::string& where, std::string& utf8_name) {
    const json* name = find(layer, "name");
    const json* units = find(layer, "name_utf16");
    if (name && units) fail(where, "give \"name\" or \"name_utf16\", not both");
    if (units) {
        const std::string uw = at(where, "name_utf16");
        array(*units, uw, 0, kMaxNameUnits);
        std::u16string s;
        // Each unit is taken as it stands, so lone surrogates pass; only the range 0 to 0xFFFF is
        // checked.
        for (size_t i = 0; i < units->size(); ++i) s.push_back(static_cast<char16_t>(integer((*units)[i], at(uw, i), 0, 0xFFFF)));
        return s;
    }
    if (!name) return u"";
    utf8_name = string(*name, at(where, "name"), kMaxNameUnits);
    std::u16string s;
    try {
        utf8::utf8to16(utf8_name.begin(), utf8_name.end(), std::back_inserter(s));
    } catch (const utf8::exception&) {
        fail(at(where, "name"), "not valid UTF-8");
    }
    return s;
}

// Entry i belongs to the i-th layer read, because read_layer pushes one name right after adding
// each layer to the comp.
struct LayerRefs {
    std::vector<std::string> names;  // UTF-8, empty for names given as units
};

// A layer by its index in "layers" or by its name (which must be unique).
size_t layer_ref(const json& j, const std::string& where, const LayerRefs& refs) {
    if (j.is_string()) {
        const std::string& name = j.get_ref<const std::string&>();
        size_t found = refs.names.size();
        for (size_t i = 0; i < refs.names.size(); ++i) {
            if (refs.names[i] != name || name.empty()) continue;
            if (found != refs.names.size()) fail(where, "more than one layer is named \"" + name + "\"");
            found = i;
        }
        if (found == refs.names.size()) {
            std::vector<std::string> near;
            // Suggestions drop empty names and repeats before joining them into the message.
            for (size_t i : nearest_names(name, refs.names))
                if (!refs.names[i].empty() && std::find(near.begin(), near.end(), refs.names[i]) == near.end())
                    near.push_back(refs.names[i]);
            fail(where, "no layer is named \"" + name + "\"" + (near.empty() ? "" : "; " + did_you_mean(near)));
        }
        return found;
    }
    // Checked first because with no layers the index range below would be 0 to -1.
    if (refs.names.empty()) fail(where, "the composition has no layers");
    return static_cast<size_t>(integer(j, where, 0, static_cast<int64_t>(refs.names.size()) - 1));
}

void read_transform(const json& j, const std::string& where, Layer& layer) {
    object(j, where, {"anchor", "position", "scale", "rotation", "rotation_x", "rotation_y", "orientation", "zoom"});
    const std::pair<const char*, const char*> names[] = {
        {"anchor", "ADBE Anchor Point"}, {"scale", "ADBE Scale"},           {"rotation", "ADBE Rotate Z"},
        {"rotation_x", "ADBE Rotate X"}, {"rotation_y", "ADBE Rotate Y"}, {"orientation", "ADBE Orientation"}};
    for (const auto& [key, match] : names) {
        if (const json* v = find(j, key)) {
            Property& p = layer.transform(match);
            const size_t n = static_cast<size_t>(p.dimensions());
            // A three-dimensional property other than orientation accepts two numbers and gets z =
            // 0 from read_property; orientation needs all three.
            read_property(*v, at(where, key), p, n == 3 && std::string(key) != "orientation" ? 2 : n, n,
                          -kMaxCoordinate, kMaxCoordinate);
        }
    }
    if (const json* v = find(j, "position")) {
        const std::string pw = at(where, "position");
        Property& p = layer.transform("ADBE Position");
        // The separated form is recognised by its "separated" member; any other object is read as
        // keyframes.
        if (v->is_object() && find(*v, "separated")) {
            object(*v, pw, {"separated"});
            const std::string sw = at(pw, "separated");
            const json& dims = array(require(*v, pw, "separated"), sw, 2, 3);
            p.separated = true;
            p.followers.clear();
            // Three one-dimensional followers are always made; when only two are given, the third
            // keeps its starting value of 0.
            for (size_t i = 0; i < 3; ++i) {
                p.followers.push_back(Property::number("ADBE Position_" + std::to_string(i), AEGP_StreamType_OneD, {0.0}));
                if (i < dims.size()) read_property(dims[i], at(sw, i), p.followers.back(), 1, 1, -kMaxCoordinate, kMaxCoordinate);
            }
        } else {
            // Only unseparated position is read as spatial, so only its keys take tangents.
            read_property(*v, pw, p, 2, 3, -kMaxCoordinate, kMaxCoordinate, true);
        }
    }
    if (const json* v = find(j, "zoom")) {
        if (layer.type != AEGP_ObjectType_CAMERA) fail(at(where, "zoom"), "only cameras have a zoom");
        // Zoom must be at least 0.001, keeping it above zero.
        read_property(*v, at(where, "zoom"), layer.transform("ADBE Camera Zoom"), 1, 1, 1e-3, kMaxCoordinate);
    }
}

// The layer is added and its name recorded before anything else is read. Parents are not read
// here; read_document links them once all layers exist.
void read_layer(const json& j, const std::string& where, Comp& comp, LayerRefs& refs) {
    object(j, where, {"name", "name_utf16", "type", "3d", "enabled", "start", "stretch", "in", "out", "parent",
                      "transform", "masks", "contents", "text_outlines"});
    std::string utf8_name;
    std::u16string name = read_name(j, where, utf8_name);
    const AEGP_ObjectType type = layer_type(string(require(j, where, "type"), at(where, "type"), 64), at(where, "type"));
    Layer& layer = comp.add_layer(type, std::move(name));
    refs.names.push_back(utf8_name);
    if (const json* v = find(j, "3d")) layer.three_d = boolean(*v, at(where, "3d"));
    if (const json* v = find(j, "enabled")) layer.video_on = boolean(*v, at(where, "enabled"));
    if (const json* v = find(j, "start")) layer.start = number(*v, at(where, "start"), -kMaxSeconds, kMaxSeconds);
    if (const json* v = find(j, "stretch")) {
        layer.stretch = number(*v, at(where, "stretch"), -10000.0, 10000.0);
        // Negative stretches pass, but their size must reach 0.01: 0.005 or -0.005 fails.
        if (std::abs(layer.stretch) < 0.01) fail(at(where, "stretch"), "out of range: a stretch needs at least 0.01 %");
    }
    if (const json* v = find(j, "in")) layer.in_point = number(*v, at(where, "in"), -kMaxSeconds, kMaxSeconds);
    if (const json* v = find(j, "out")) layer.out_point = number(*v, at(where, "out"), -kMaxSeconds, kMaxSeconds);
    if (const json* v = find(j, "transform")) read_transform(*v, at(where, "transform"), layer);
    if (const json* v = find(j, "masks")) {
        const std::string mw = at(where, "masks");
        array(*v, mw, 0, kMaxVertices);
        for (size_t i = 0; i < v->size(); ++i) {
            const std::string w = at(mw, i);
            Mask m;
            m.outline = read_outline((*v)[i], w, {"id", "closed", "vertices"});
            // Without "id" a mask takes its position plus one, so ids start at 1.
            m.id = static_cast<PF_PathID>(i + 1);
            if (const json* id = find((*v)[i], "id")) m.id = static_cast<PF_PathID>(integer(*id, at(w, "id"), 1, kMaxMaskId));
            // Checked against earlier masks, whatever gave them their ids: masks [{…}, {"id": 1,
            // …}] clash, since the first took 1 by default.
            for (const Mask& other : layer.masks)
                if (other.id == m.id) fail(at(w, "id"), "another mask of this layer has id " + std::to_string(m.id));
            layer.masks.push_back(std::move(m));
        }
    }
    if (const json* v = find(j, "contents")) {
        if (type != AEGP_ObjectType_VECTOR) fail(at(where, "contents"), "only shape layers have contents");
        read_shape_items(*v, at(where, "contents"), layer.contents().children, 0);
    }
    if (const json* v = find(j, "text_outlines")) {
        if (type != AEGP_ObjectType_TEXT) fail(at(where, "text_outlines"), "only text layers have outlines");
        const std::string tw = at(where, "text_outlines");
        array(*v, tw, 0, kMaxVertices);
        for (size_t i = 0; i < v->size(); ++i) layer.text_outlines.push_back(read_outline((*v)[i], at(tw, i), {"closed", "vertices"}));
    }
}

// The JSON type picks the kind: true or false become 1 or 0, numbers and arrays of numbers stay
// numeric, a string is text, and an object must have exactly one member naming a special kind.
// `keys` must point to a vector whenever allow_keys is true.
ParamValue read_param_value(const json& j, const std::string& where, const Comp& comp, const LayerRefs& refs,
                            bool allow_keys, std::vector<ParamKey>* keys) {
    ParamValue v;
    if (j.is_boolean()) {
        v.numbers = {j.get<bool>() ? 1.0 : 0.0};
        return v;
    }
    if (j.is_number() || j.is_array()) {
        v.numbers = numbers(j, where, 1, kMaxParamNumbers, -kMaxParamNumber, kMaxParamNumber);
        return v;
    }
    if (j.is_string()) {
        v.kind = ParamValue::Kind::Text;
        v.text = string(j, where, kMaxTextBytes);
        return v;
    }
    if (!j.is_object() || j.size() != 1)
        fail(where, "expected a number, true or false, an array of numbers, a string, or an object with one of "
                    "\"layer\", \"graph\", \"gradient\", \"keys\"");
    if (const json* l = find(j, "layer")) {
        v.kind = ParamValue::Kind::Layer;
        // null leaves layer_id as ParamValue starts it; any other value is resolved through
        // layer_ref to that layer's id.
        if (!l->is_null()) v.layer_id = comp.layer(layer_ref(*l, at(where, "layer"), refs)).id;
        return v;
    }
    if (const json* g = find(j, "graph")) {
        const std::string gw = at(where, "graph");
        array(*g, gw, 2, kMaxGraphPoints);
        v.kind = ParamValue::Kind::Graph;
        for (size_t i = 0; i < g->size(); ++i) {
            const std::string pw = at(gw, i);
            const json& p = object((*g)[i], pw, {"x", "y", "in", "out", "linear"});
            GraphPoint pt;
            // Points lie in the unit square and handles within ±10; "linear" is optional.
            pt.x = number(require(p, pw, "x"), at(pw, "x"), 0.0, 1.0);
            pt.y = number(require(p, pw, "y"), at(pw, "y"), 0.0, 1.0);
            if (const json* h = find(p, "in")) {
                const std::vector<double> d = numbers(*h, at(pw, "in"), 2, 2, -10.0, 10.0);
                pt.in_x = d[0];
                pt.in_y = d[1];
            }
            if (const json* h = find(p, "out")) {
                const std::vector<double> d = numbers(*h, at(pw, "out"), 2, 2, -10.0, 10.0);
                pt.out_x = d[0];
                pt.out_y = d[1];
            }
            if (const json* b = find(p, "linear")) pt.linear = boolean(*b, at(pw, "linear"));
            v.graph.push_back(pt);
        }
        return v;
    }
    if (const json* g = find(j, "gradient")) {
        const std::string gw = at(where, "gradient");
        array(*g, gw, 1, kMaxGradientStops);
        v.kind = ParamValue::Kind::Gradient;
        for (size_t i = 0; i < g->size(); ++i) {
            const std::string sw = at(gw, i);
            const json& s = object((*g)[i], sw, {"position", "color"});
            GradientStop stop;
            stop.position = number(require(s, sw, "position"), at(sw, "position"), 0.0, 1.0);
            // Colour order is alpha, red, green, blue, each from 0 to 1.
            const std::vector<double> c = numbers(require(s, sw, "color"), at(sw, "color"), 4, 4, 0.0, 1.0);
            stop.alpha = c[0];
            stop.red = c[1];
            stop.green = c[2];
            stop.blue = c[3];
            v.gradient.push_back(stop);
        }
        return v;
    }
    if (const json* k = find(j, "keys")) {
        // A keyframe's own value is read with allow_keys false, so keys cannot nest.
        if (!allow_keys) fail(where, "a keyframe's value cannot have keyframes");
        const std::string kw = at(where, "keys");
        array(*k, kw, 1, kMaxKeys);
        std::vector<double> times;
        for (size_t i = 0; i < k->size(); ++i) {
            const std::string w = at(kw, i);
            const json& key = object((*k)[i], w, {"t", "v"});
            ParamKey pk;
            pk.time = number(require(key, w, "t"), at(w, "t"), -kMaxSeconds, kMaxSeconds);
            pk.value = read_param_value(require(key, w, "v"), at(w, "v"), comp, refs, false, nullptr);
            // Only kinds are compared, so two numeric keys of different lengths both pass.
            if (!keys->empty() && pk.value.kind != keys->front().value.kind)
                fail(at(w, "v"), "every keyframe of a parameter holds the same kind of value");
            times.push_back(pk.time);
            keys->push_back(std::move(pk));
        }
        check_rising(times, where);
        // The first key's value stands as the parameter's value, while `keys` holds them all.
        return keys->front().value;
    }
    // The object has one member here, and it is none of the four known ones.
    fail(where, "unknown member \"" + j.begin().key() + "\" (layer, graph, gradient, keys)");
}

// Only the layer is read here; "params" passes the member check and read_document reads it
// afterwards with read_params.
void read_effect(const json& j, const std::string& where, CompositionFile& out, const LayerRefs& refs) {
    object(j, where, {"layer", "params"});
    if (const json* l = find(j, "layer")) out.effect_layer = layer_ref(*l, at(where, "layer"), refs);
}

// Every name of "params" is allowed, so its members are read here rather than checked.
void read_params(const json& params, const std::string& pw, CompositionFile& out, const LayerRefs& refs) {
    if (!params.is_object()) fail(pw, std::string("expected an object, found ") + kind_of(params));
    for (const auto& [name, value] : params.items()) {
        EffectParam p;
        p.name = name;
        p.where = at(pw, name);
        if (name.empty() || name.size() > 64) fail(p.where, "a parameter is named by 1 to 64 bytes");
        // An all-digit name is an index from 1 to kMaxParamIndex. The length check runs before
        // stoi, so a long digit string fails without overflowing; "007" passes as 7.
        if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            if (name.size() > 3 || std::stoi(name) < 1 || std::stoi(name) > kMaxParamIndex)
                fail(p.where, "out of range: parameter indices run from 1 to " + std::to_string(kMaxParamIndex));
            p.index = std::stoi(name);
        }
        p.value = read_param_value(value, p.where, *out.comp, refs, true, &p.keys);
        out.params.push_back(std::move(p));
    }
}

// A chain longer than the layer count must repeat a layer. With two layers each the other's
// parent, the walk from layer 0 fails once its step count reaches 3.
void check_parents(const Comp& comp, const std::string& where) {
    for (size_t i = 0; i < comp.num_layers(); ++i) {
        const Layer* l = &comp.layer(i);
        for (size_t steps = 0; l; ++steps, l = l->parent)
            if (steps > comp.num_layers()) fail(at(at(where, i), "parent"), "the parent chain loops");
    }
}

// Nesting is measured before parsing so that no reader goes deep on hostile input.
bool nesting_within(std::string_view text, int limit) {
    int depth = 0;
    return visit_outside_strings(text, [&](char c) {
        if (c == '[' || c == '{') return ++depth <= limit;
        if (c == ']' || c == '}') --depth;
        return true;
    });
}

// The comp is built before the layers, since read_layer adds each layer to it; frame rate and
// duration default to 24 and 10 when absent.
void read_document(const json& doc, CompositionFile& out) {
    const std::string root = "$";
    object(doc, root, {"version", "width", "height", "frame_rate", "duration", "time_scale", "layers", "effect"});
    // Only version 1 is accepted.
    integer(require(doc, root, "version"), "$.version", 1, 1);
    const A_long width = static_cast<A_long>(integer(require(doc, root, "width"), "$.width", 1, 30000));
    const A_long height = static_cast<A_long>(integer(require(doc, root, "height"), "$.height", 1, 30000));
    double rate = 24.0, duration = 10.0;
    if (const json* v = find(doc, "frame_rate")) rate = number(*v, "$.frame_rate", 1.0, 1000.0);
    if (const json* v = find(doc, "duration")) duration = number(*v, "$.duration", 0.0, 86400.0);
    out.comp = std::make_unique<Comp>(width, height, rate, duration);
    if (const json* v = find(doc, "time_scale"))
        out.comp->time_scale = static_cast<A_u_long>(integer(*v, "$.time_scale", 1, 1000000));

    const json& layers = array(require(doc, root, "layers"), "$.layers", 1, kMaxLayers);
    LayerRefs refs;
    for (size_t i = 0; i < layers.size(); ++i) read_layer(layers[i], at("$.layers", i), *out.comp, refs);
    // A second pass sets parents, so a layer can name a layer listed after it.
    for (size_t i = 0; i < layers.size(); ++i) {
        const json* parent = find(layers[i], "parent");
        if (!parent || parent->is_null()) continue;
        const std::string w = at(at("$.layers", i), "parent");
        const size_t p = layer_ref(*parent, w, refs);
        // Self-parenting is caught here for a plain message; longer loops are left to
        // check_parents.
        if (p == i) fail(w, "a layer cannot be its own parent");
        out.comp->layer(i).parent = &out.comp->layer(p);
    }
    check_parents(*out.comp, "$.layers");
    // The UTF-8 names, empty where a layer was named by code units, go out in layer order.
    out.layer_names = refs.names;
    if (const json* e = find(doc, "effect")) {
        read_effect(*e, "$.effect", out, refs);
        if (const json* params = find(*e, "params")) read_params(*params, "$.effect.params", out, refs);
    }
}

}  // namespace

// The output is reset on entry and again on a read failure. Size and nesting are checked on the
// raw text before any parse, and each message starts with `name`.
bool parse_composition(std::string_view text, const std::string& name, CompositionFile& out, std::string& error) {
    out = CompositionFile{};
    error.clear();
    if (text.size() > kMaxCompositionBytes) {
        error = name + ": $: larger than " + std::to_string(kMaxCompositionBytes) + " bytes";
        return false;
    }
    if (!nesting_within(text, kMaxCompositionDepth)) {
        error = name + ": $: nested deeper than " + std::to_string(kMaxCompositionDepth) + " levels";
        return false;
    }
    json doc;
    std::string where, what;
    if (!parse_json_text(text, doc, where, what)) {
        error = name + ": " + where + ": " + what;
        return false;
    }
    try {
        read_document(doc, out);
    } catch (const Failure& f) {
        error = name + ": " + f.where + ": " + f.what;
        out = CompositionFile{};
        return false;
    }
    return true;
}

bool read_composition_file(const std::string& path, CompositionFile& out, std::string& error) {
    out = CompositionFile{};
    // Binary mode keeps the bytes exactly as stored.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    // The gcount test keeps the last partial chunk, read when read() itself fails at end of file.
    // Reading stops once the text passes the cap, so at most one buffer beyond it is held, and
    // parse_composition reports it as too large.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(file.gcount()));
        if (text.size() > kMaxCompositionBytes) break;
    }
    // Only bad() means a read error; the end-of-file and fail flags set by the final read are
    // expected.
    if (file.bad()) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    return parse_composition(text, path, out, error);
}

}  // namespace sim
