// The simulated host's composition: a comp with its size, frame rate and duration; layers
// with transforms, parents, times and masks; shape-layer contents; text outlines; lights
// and cameras; properties with keyframes; and the effect instances that sit on layers.
// Build it first, then let the effect read it through the host suites (sim_comp_suites);
// the model must not change while the effect holds streams or outlines of it.
//
// Time: every property keeps its keyframe times in its layer's seconds. A layer's time t
// is the comp time start + t * stretch / 100. Values between keyframes are linear in time
// (spatial tangents are reported, not followed); before the first and after the last
// keyframe the value holds.
//
// Transforms (column vectors): layer-to-world = parent's layer-to-world * T(position) *
// R(orientation) * Rx * Ry * Rz * S(scale / 100) * T(-anchor). A 2D layer uses only x and y
// of anchor, position and scale, and only the z rotation. A camera ignores its anchor and
// scale; its image plane is the comp's size at distance zoom. With no camera layer the
// comp has a default camera at (w / 2, h / 2, -zoom) with zoom = w * 25 / 18.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "host_aegp.h"
#include "recent_records.hpp"

namespace sim {

// The working space gamma a comp has unless a test or a composition file sets another.
inline constexpr float kDefaultWorkingSpaceGamma = 2.2f;

struct Keyframe {
    double time = 0.0;  // layer seconds
    std::vector<double> value;
    std::array<double, 3> in_tangent{};   // spatial tangents, relative to the value
    std::array<double, 3> out_tangent{};
};

// Vertices carry tangents relative to their point. A closed outline of n vertices has n
// segments, an open one n - 1.
struct Outline {
    std::vector<AEGP_MaskVertex> vertices;
    bool open = false;
};

// A property: a group of properties (NO_DATA), a value of one to three dimensions that
// may be keyframed, an outline (MASK) or a layer reference (LAYER_ID).
struct Property {
    std::string match_name;
    AEGP_StreamType type = AEGP_StreamType_NO_DATA;
    bool enabled = true;
    std::vector<double> value;
    std::vector<Keyframe> keys;  // in time order
    Outline outline;
    AEGP_LayerIDVal layer_id = 0;
    std::vector<Property> children;
    // With separated dimensions, one one-dimensional follower per dimension carries the value.
    bool separated = false;
    std::vector<Property> followers;

    static Property group(std::string match_name, std::vector<Property> children = {});
    static Property number(std::string match_name, AEGP_StreamType type, std::vector<double> value);

    int dimensions() const;
    // The value at a layer time, `dimensions()` long.
    std::vector<double> at(double layer_seconds) const;
    // The direct child with this match name, or null.
    Property* child(const std::string& match_name);
    const Property* child(const std::string& match_name) const;
};

// Shape-layer contents items as the host names them.
Property shape_path(Outline outline, int direction = 1, bool enabled = true);
Property shape_parametric(const std::string& match_name, bool enabled = true);  // rect, ellipse, star
Property shape_other(const std::string& match_name, bool enabled = true);       // fills, strokes, ...
struct ShapeTransform {
    glm::dvec2 anchor{0.0};
    glm::dvec2 position{0.0};
    glm::dvec2 scale{100.0};  // percent
    double skew = 0.0, skew_axis = 0.0, rotation = 0.0;  // degrees
};
Property shape_group(std::vector<Property> items, const ShapeTransform& transform = {}, bool enabled = true);

struct Mask {
    PF_PathID id = 0;
    Outline outline;
};

class Comp;

struct Layer {
    Comp* comp = nullptr;
    AEGP_LayerIDVal id = 0;
    AEGP_ObjectType type = AEGP_ObjectType_AV;
    std::u16string name;  // as the host hands it out, invalid UTF-16 included
    bool three_d = false;
    bool collapse = false;    // collapse transformations
    bool null_layer = false;  // made by the comp suite's null creation
    bool video_on = true;
    double start = 0.0;      // comp seconds at layer time 0
    double stretch = 100.0;  // percent, not 0
    double in_point = 0.0;   // comp seconds; video is active in [in_point, out_point)
    double out_point = 1e300;
    Layer* parent = nullptr;
    Property root;  // "ADBE Transform Group" and, on shape layers, "ADBE Root Vectors Group"
    std::vector<Mask> masks;
    std::vector<Outline> text_outlines;  // text layers

    Property& transform(const std::string& match_name);  // "ADBE Position", "ADBE Camera Zoom", ...
    const Property& transform(const std::string& match_name) const;
    Property& contents();  // shape layers
    double layer_seconds(double comp_seconds) const;
    double comp_seconds(double layer_seconds) const;
};

// The keyframes the host keeps of an effect instance's arbitrary-data parameters, which
// the effect streams of those parameters show. Values handed out are the effect's own
// handles, made (and disposed of) through the effect's callbacks.
class EffectParamKeys {
public:
    virtual ~EffectParamKeys() = default;
    virtual bool is_arbitrary(A_long index) const = 0;
    virtual A_long num_keys(A_long index) const = 0;
    // A new copy of the key's value in `out`; PF_Err_INVALID_INDEX for no such key.
    virtual A_Err copy_key(A_long index, A_long key, PF_Handle* out) = 0;
    // The key's value becomes a copy of `value` (the old one is disposed of).
    virtual A_Err set_key(A_long index, A_long key, PF_Handle value) = 0;
    virtual void dispose_value(A_long index, PF_Handle value) = 0;
};

// What the host keeps of an effect instance's parameters that the parameters' effect
// streams reach: each parameter's hidden flag, and values set through a stream.
class EffectParamStreams {
public:
    virtual ~EffectParamStreams() = default;
    virtual bool param_hidden(A_long index) const = 0;
    virtual A_Err set_param_hidden(A_long index, bool hidden) = 0;
    // A one-dimensional value (checkboxes, sliders, popups) or a layer id (layer parameters).
    virtual A_Err set_param_stream_value(A_long index, const AEGP_StreamVal2& value) = 0;
    virtual bool param_is_layer(A_long index) const = 0;
};

// An effect on a layer, known to the suites by its reference (the in data's effect_ref).
struct Effect {
    Comp* comp = nullptr;
    Layer* layer = nullptr;
    PF_ProgPtr effect_ref = nullptr;
    // Values of the effect's layer parameters by parameter index (0: no layer).
    std::map<A_long, AEGP_LayerIDVal> layer_params;
    // The instance's keyframed arbitrary-data values (null: the effect has none here).
    EffectParamKeys* param_keys = nullptr;
    // The instance whose parameters the effect streams reach (null: hidden flags and stream
    // values of parameters are refused).
    EffectParamStreams* param_streams = nullptr;
    PF_ProgPtr ref() const { return effect_ref; }
};

// One host call as the effect made it, with the time it asked about when it gave one.
struct Call {
    std::string function;
    bool has_time = false;
    A_Time time{0, 1};
};
// Calls kept on record: a frame of the examples makes a few tens.
inline constexpr size_t kKeptCalls = 1024;

// Host objects the effect holds and has not given back.
struct Outstanding {
    int streams = 0, values = 0, text_outlines = 0, paths = 0, mem_handles = 0, effects = 0, locks = 0;
    int total() const { return streams + values + text_outlines + paths + mem_handles + effects + locks; }
};

class Comp {
public:
    Comp(A_long width = 1920, A_long height = 1080, double frame_rate = 24.0, double duration = 10.0);
    ~Comp();
    Comp(const Comp&) = delete;
    Comp& operator=(const Comp&) = delete;

    A_long width, height;
    double frame_rate, duration;
    A_u_long time_scale = 600;  // of the times the host hands out
    // The working space's approximate gamma, which the colour settings suite reports.
    std::atomic<float> working_space_gamma{kDefaultWorkingSpaceGamma};

    // Adds a layer below the others, with the transform properties of its type; ids count from 1.
    Layer& add_layer(AEGP_ObjectType type, std::u16string name = u"");
    // Adds a layer above all the others (as the host places a layer it creates).
    Layer& add_layer_on_top(AEGP_ObjectType type, std::u16string name = u"");
    Layer& layer(size_t index) { return *layers_.at(index); }
    const Layer& layer(size_t index) const { return *layers_.at(index); }
    size_t num_layers() const { return layers_.size(); }
    Layer* find_layer(AEGP_LayerIDVal id) const;
    // Places an effect on a layer. `effect_ref` is the reference the effect's in data
    // carries (an instance's of sim_effect.hpp); null makes the Effect its own reference.
    // A reference names one effect at a time, until its comp is destroyed.
    Effect& add_effect(Layer& layer, PF_ProgPtr effect_ref = nullptr);

    // Column-vector matrices at a comp time.
    glm::dmat4 layer_to_world(const Layer& layer, double comp_seconds) const;
    // The active camera's camera-to-world matrix and zoom.
    glm::dmat4 camera_to_world(double comp_seconds, double* zoom) const;

    // The next `count` calls of `function` fail with `err`, after `skip` that succeed.
    void fail(const std::string& function, A_Err err = PF_Err_INTERNAL_STRUCT_DAMAGED, int skip = 0, int count = 1);
    // Every count `function` answers (numbers of layers, paths, segments, keyframes, ...) becomes `count`.
    void override_count(const std::string& function, A_long count);
    // The latest calls (at most kKeptCalls), oldest first.
    std::vector<Call> calls() const;
    void clear_calls();
    // Misuses seen: stale or foreign handles, unbalanced locks.
    std::vector<std::string> faults() const;
    Outstanding outstanding() const;

    // For the host suites: records the call, answers an injected failure, or 0.
    A_Err enter(const char* function, const A_Time* time = nullptr);
    bool count_override(const char* function, A_long* count) const;
    void fault(const std::string& what);
    void track(int Outstanding::*counter, int delta);

private:
    struct Failure {
        A_Err err;
        int skip, count;
    };
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Layer>> layers_;
    std::vector<std::unique_ptr<Effect>> effects_;
    std::map<std::string, Failure> failures_;
    std::map<std::string, A_long> count_overrides_;
    RecentRecords<Call, kKeptCalls> calls_;
    std::vector<std::string> faults_;
    Outstanding outstanding_;
};

// Registers the comp suites ("AEGP PF Interface Suite" 1, "AEGP Layer Suite" 5, 11, 13, 14,
// "AEGP Stream Suite" 4, 7, 9, "AEGP Dynamic Stream Suite" 5, "AEGP Keyframe Suite" 4,
// "AEGP Mask Outline Suite" 5, "AEGP Text Layer Suite" 1, "PF Path Query Suite" 1,
// "PF Path Data Suite" 1, "AEGP Memory Suite" 1, "AEGP Effect Suite" 1) with the suite
// registry; once is enough, every comp calls it.
void register_comp_suites();

// The effect placed under this reference, or null (for the host suites).
Effect* find_effect(PF_ProgPtr effect_ref);

// Seconds to a host time at `scale`, rounded and saturated to the 32-bit range.
A_Time to_host_time(double seconds, A_u_long scale);

}  // namespace sim
