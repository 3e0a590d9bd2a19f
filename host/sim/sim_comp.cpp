/*
 * Implements the simulated composition: properties evaluated at a layer time, builders for shape
 * contents, layers and their parent transform chains, the comp's camera, and the comp's record of
 * calls and injected failures. Effects are entered in one process-wide map from reference to
 * Effect, which find_effect searches and a comp's destructor prunes of its own entries. Layers and
 * effects live behind unique_ptr, so the references add_layer and add_effect return stay valid as
 * more are added. Suites call enter for each host call; it records the call and answers any
 * failure set by fail.
 */
#include "sim_comp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

namespace sim {

namespace {

// pi / 180, applied to every angle before glm::rotate.
constexpr double kDegrees = 0.017453292519943295;
// Parent chains are checked for loops when built; this only bounds a damaged model.
constexpr int kMaxParentDepth = 256;

// Takes v by value and pads with zeros or truncates to n, so a short or empty stored value still
// yields exactly n components.
std::vector<double> padded(std::vector<double> v, size_t n) {
    v.resize(n, 0.0);
    return v;
}

}  // namespace

Property Property::group(std::string match_name, std::vector<Property> children) {
    Property p;
    p.match_name = std::move(match_name);
    p.children = std::move(children);
    return p;
}

Property Property::number(std::string match_name, AEGP_StreamType type, std::vector<double> value) {
    Property p;
    p.match_name = std::move(match_name);
    p.type = type;
    p.value = std::move(value);
    // Fits the value to the type: {5} for a TwoD property becomes {5, 0}, and components beyond
    // the type's count are dropped.
    p.value.resize(static_cast<size_t>(p.dimensions()), 0.0);
    return p;
}

// Types not listed, such as groups, MASK and LAYER_ID, have no numeric components, so at() returns
// an empty vector for them.
int Property::dimensions() const {
    switch (type) {
    case AEGP_StreamType_ThreeD_SPATIAL:
    case AEGP_StreamType_ThreeD:
        return 3;
    case AEGP_StreamType_TwoD_SPATIAL:
    case AEGP_StreamType_TwoD:
        return 2;
    case AEGP_StreamType_OneD:
        return 1;
    case AEGP_StreamType_COLOR:
        return 4;
    default:
        return 0;
    }
}

std::vector<double> Property::at(double t) const {
    const size_t n = static_cast<size_t>(dimensions());
    // Separated properties ignore their own keys and value: each component is the first value of
    // the matching follower, and components without a follower stay 0.
    if (separated) {
        std::vector<double> v(n, 0.0);
        for (size_t i = 0; i < n && i < followers.size(); ++i) {
            const std::vector<double> f = followers[i].at(t);
            v[i] = f.empty() ? 0.0 : f[0];
        }
        return v;
    }
    if (keys.empty()) return padded(value, n);
    // The negated comparisons also send a NaN time to the first key; at or before the first key
    // and at or after the last, the value holds.
    if (!(t > keys.front().time)) return padded(keys.front().value, n);
    if (!(t < keys.back().time)) return padded(keys.back().value, n);
    // t lies strictly between the first and last key times here, so the first key later than t is
    // neither begin nor end, and next - 1 is valid.
    auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                 [](double time, const Keyframe& k) { return time < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    const double span = b.time - a.time;
    // Two keys at the same time give span 0 and take b's value. Example: keys 0 -> 10 and 2 -> 30
    // at t = 0.5 give u = 0.25 and a value of 15.
    const double u = span > 0.0 ? (t - a.time) / span : 1.0;
    const std::vector<double> va = padded(a.value, n), vb = padded(b.value, n);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = va[i] + (vb[i] - va[i]) * u;
    return v;
}

Property* Property::child(const std::string& name) {
    for (Property& c : children)
        if (c.match_name == name) return &c;
    return nullptr;
}

const Property* Property::child(const std::string& name) const {
    for (const Property& c : children)
        if (c.match_name == name) return &c;
    return nullptr;
}

// The shape sits in a group after a one-dimensional direction value; the enabled flag goes on the
// group, not on the shape.
Property shape_path(Outline outline, int direction, bool enabled) {
    Property shape;
    shape.match_name = "ADBE Vector Shape";
    shape.type = AEGP_StreamType_MASK;
    shape.outline = std::move(outline);
    Property item = Property::group(
        "ADBE Vector Shape - Group",
        {Property::number("ADBE Vector Shape Direction", AEGP_StreamType_OneD, {double(direction)}), shape});
    item.enabled = enabled;
    return item;
}

// Rectangles, ellipses and stars are modelled only by their match name and enabled flag, with no
// child properties.
Property shape_parametric(const std::string& match_name, bool enabled) {
    Property item = Property::group(match_name);
    item.enabled = enabled;
    return item;
}

Property shape_other(const std::string& match_name, bool enabled) { return shape_parametric(match_name, enabled); }

// The group holds its items under "ADBE Vectors Group", followed by a transform group built from
// the given anchor, position, scale, skew, skew axis and rotation.
Property shape_group(std::vector<Property> items, const ShapeTransform& t, bool enabled) {
    Property transform = Property::group(
        "ADBE Vector Transform Group",
        {Property::number("ADBE Vector Anchor", AEGP_StreamType_TwoD_SPATIAL, {t.anchor.x, t.anchor.y}),
         Property::number("ADBE Vector Position", AEGP_StreamType_TwoD_SPATIAL, {t.position.x, t.position.y}),
         Property::number("ADBE Vector Scale", AEGP_StreamType_TwoD, {t.scale.x, t.scale.y}),
         Property::number("ADBE Vector Skew", AEGP_StreamType_OneD, {t.skew}),
         Property::number("ADBE Vector Skew Axis", AEGP_StreamType_OneD, {t.skew_axis}),
         Property::number("ADBE Vector Rotation", AEGP_StreamType_OneD, {t.rotation})});
    Property group =
        Property::group("ADBE Vector Group", {Property::group("ADBE Vectors Group", std::move(items)), transform});
    group.enabled = enabled;
    return group;
}

// Reuses the const lookup; casting the result back is valid because the Layer it came from is
// itself non-const.
Property& Layer::transform(const std::string& match_name) {
    return const_cast<Property&>(static_cast<const Layer*>(this)->transform(match_name));
}

const Property& Layer::transform(const std::string& match_name) const {
    const Property* group = root.child("ADBE Transform Group");
    const Property* p = group ? group->child(match_name) : nullptr;
    // A missing group or property throws instead of returning null, so layer_to_world and
    // camera_to_world read transforms without checks.
    if (!p) throw std::out_of_range("layer has no transform property " + match_name);
    return *p;
}

Property& Layer::contents() {
    Property* p = root.child("ADBE Root Vectors Group");
    if (!p) throw std::out_of_range("layer has no shape contents");
    return *p;
}

// Example: start 2, stretch 200 maps comp 4 s to layer 1 s, and comp_seconds(1) gives 4 s back; a
// stretch of 0 would divide by zero.
double Layer::layer_seconds(double comp_s) const { return (comp_s - start) * 100.0 / stretch; }
double Layer::comp_seconds(double layer_s) const { return start + layer_s * stretch / 100.0; }

// Building any comp registers the comp suites, so they exist before an effect looks them up.
Comp::Comp(A_long w, A_long h, double rate, double dur) : width(w), height(h), frame_rate(rate), duration(dur) {
    register_comp_suites();
}

namespace {

// One registry for all comps, guarded by its own mutex, separate from each comp's.
struct EffectRefs {
    std::mutex mutex;
    std::map<PF_ProgPtr, Effect*> effects;
};

EffectRefs& effect_refs() {
    // A function-local static, built on first use.
    static EffectRefs refs;
    return refs;
}

}  // namespace

Effect* find_effect(PF_ProgPtr effect_ref) {
    EffectRefs& refs = effect_refs();
    std::lock_guard<std::mutex> lock(refs.mutex);
    auto it = refs.effects.find(effect_ref);
    return it == refs.effects.end() ? nullptr : it->second;
}

// Only entries that still name this comp's effect are erased, so a reference later given to
// another comp's effect keeps its mapping.
Comp::~Comp() {
    EffectRefs& refs = effect_refs();
    std::lock_guard<std::mutex> lock(refs.mutex);
    for (const auto& e : effects_) {
        auto it = refs.effects.find(e->effect_ref);
        if (it != refs.effects.end() && it->second == e.get()) refs.effects.erase(it);
    }
}

Layer& Comp::add_layer(AEGP_ObjectType type, std::u16string name) {
    auto layer = std::make_unique<Layer>();
    layer->comp = this;
    // Ids are the layer count so far plus one; add_layer_on_top reorders layers without changing
    // ids, so id and index then differ.
    layer->id = static_cast<AEGP_LayerIDVal>(layers_.size() + 1);
    layer->type = type;
    layer->name = std::move(name);
    // Lights and cameras start as 3D layers; every other type starts 2D.
    layer->three_d = type == AEGP_ObjectType_LIGHT || type == AEGP_ObjectType_CAMERA;
    layer->out_point = duration;
    std::vector<Property> transform = {
        Property::number("ADBE Anchor Point", AEGP_StreamType_ThreeD_SPATIAL, {}),
        Property::number("ADBE Position", AEGP_StreamType_ThreeD_SPATIAL, {}),
        Property::number("ADBE Scale", AEGP_StreamType_ThreeD, {100.0, 100.0, 100.0}),
        Property::number("ADBE Orientation", AEGP_StreamType_ThreeD, {}),
        Property::number("ADBE Rotate X", AEGP_StreamType_OneD, {}),
        Property::number("ADBE Rotate Y", AEGP_StreamType_OneD, {}),
        Property::number("ADBE Rotate Z", AEGP_StreamType_OneD, {}),
    };
    if (type == AEGP_ObjectType_CAMERA)
        transform.push_back(Property::number("ADBE Camera Zoom", AEGP_StreamType_OneD, {width * 25.0 / 18.0}));
    layer->root = Property::group("ADBE Layer", {Property::group("ADBE Transform Group", std::move(transform))});
    // Only shape layers get a contents group, so contents() throws on any other layer.
    if (type == AEGP_ObjectType_VECTOR) layer->root.children.push_back(Property::group("ADBE Root Vectors Group"));
    layers_.push_back(std::move(layer));
    return *layers_.back();
}

Layer& Comp::add_layer_on_top(AEGP_ObjectType type, std::u16string name) {
    add_layer(type, std::move(name));
    // Rotating moves the just-added last layer to index 0 and shifts all the others down by one.
    std::rotate(layers_.begin(), layers_.end() - 1, layers_.end());
    return *layers_.front();
}

Layer* Comp::find_layer(AEGP_LayerIDVal id) const {
    for (const auto& l : layers_)
        if (l->id == id) return l.get();
    return nullptr;
}

Effect& Comp::add_effect(Layer& layer, PF_ProgPtr effect_ref) {
    auto effect = std::make_unique<Effect>();
    effect->comp = this;
    effect->layer = &layer;
    // A null reference makes the Effect's own address its reference, which no other live Effect
    // can share.
    effect->effect_ref = effect_ref ? effect_ref : effect.get();
    EffectRefs& refs = effect_refs();
    std::lock_guard<std::mutex> lock(refs.mutex);
    // operator[] replaces any earlier effect under the same reference, so the newest one is found.
    refs.effects[effect->effect_ref] = effect.get();
    effects_.push_back(std::move(effect));
    return *effects_.back();
}

namespace {

// Post-multiplied in turn, so a point is rotated about z first, then y, then x.
glm::dmat4 rotation_xyz(double rx, double ry, double rz) {
    glm::dmat4 m(1.0);
    m = glm::rotate(m, rx * kDegrees, glm::dvec3(1, 0, 0));
    m = glm::rotate(m, ry * kDegrees, glm::dvec3(0, 1, 0));
    m = glm::rotate(m, rz * kDegrees, glm::dvec3(0, 0, 1));
    return m;
}

// Missing components read as 0, and z is dropped for 2D layers.
glm::dvec3 vec3_of(const std::vector<double>& v, bool three_d) {
    return {v.size() > 0 ? v[0] : 0.0, v.size() > 1 ? v[1] : 0.0, three_d && v.size() > 2 ? v[2] : 0.0};
}

}  // namespace

glm::dmat4 Comp::layer_to_world(const Layer& layer, double comp_s) const {
    glm::dmat4 world(1.0);
    const Layer* l = &layer;
    // Climbs from the layer through its parents, left-multiplying each level's local matrix, so
    // the result is top parent * ... * layer; each level reads its properties at its own layer
    // time, and the depth bound stops a looping chain.
    for (int depth = 0; l && depth < kMaxParentDepth; ++depth, l = l->parent) {
        const double t = l->layer_seconds(comp_s);
        const bool camera = l->type == AEGP_ObjectType_CAMERA;
        const glm::dvec3 anchor = camera ? glm::dvec3(0.0) : vec3_of(l->transform("ADBE Anchor Point").at(t), l->three_d);
        const glm::dvec3 position = vec3_of(l->transform("ADBE Position").at(t), l->three_d);
        // Scale always reads three components, but a 2D layer's z is reset to 100 so the matrix
        // keeps z unscaled.
        glm::dvec3 scale = camera ? glm::dvec3(100.0) : vec3_of(l->transform("ADBE Scale").at(t), true);
        if (!l->three_d) scale.z = 100.0;
        glm::dmat4 m = glm::translate(glm::dmat4(1.0), position);
        if (l->three_d) {
            const glm::dvec3 o = vec3_of(l->transform("ADBE Orientation").at(t), true);
            m = m * rotation_xyz(o.x, o.y, o.z) *
                rotation_xyz(l->transform("ADBE Rotate X").at(t)[0], l->transform("ADBE Rotate Y").at(t)[0], 0.0);
        }
        // Every layer, 2D or 3D, applies its z rotation last, after orientation and the x and y
        // rotations of a 3D layer.
        m = m * rotation_xyz(0.0, 0.0, l->transform("ADBE Rotate Z").at(t)[0]);
        m = glm::scale(m, scale / 100.0);
        m = glm::translate(m, -anchor);
        world = m * world;
    }
    return world;
}

glm::dmat4 Comp::camera_to_world(double comp_s, double* zoom) const {
    for (const auto& l : layers_) {
        // The first camera in layer order that is on and active at comp_s wins; active means
        // in_point <= comp_s < out_point.
        if (l->type != AEGP_ObjectType_CAMERA || !l->video_on || comp_s < l->in_point || !(comp_s < l->out_point))
            continue;
        if (zoom) *zoom = l->transform("ADBE Camera Zoom").at(l->layer_seconds(comp_s))[0];
        return layer_to_world(*l, comp_s);
    }
    const double z = width * 25.0 / 18.0;
    if (zoom) *zoom = z;
    // The default camera sits over the comp's centre, zoom units along -z.
    return glm::translate(glm::dmat4(1.0), glm::dvec3(width / 2.0, height / 2.0, -z));
}

void Comp::fail(const std::string& function, A_Err err, int skip, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any earlier failure for the function, resetting its skip and count.
    failures_[function] = Failure{err, skip, count};
}

void Comp::override_count(const std::string& function, A_long count) {
    std::lock_guard<std::mutex> lock(mutex_);
    count_overrides_[function] = count;
}

std::vector<Call> Comp::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.list();
}

void Comp::clear_calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

std::vector<std::string> Comp::faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

Outstanding Comp::outstanding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outstanding_;
}

A_Err Comp::enter(const char* function, const A_Time* time) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every call is recorded, whether or not it then fails. Example: fail(name, e, 1, 2) lets the
    // next call succeed, fails the two after with e, then lets calls succeed again.
    calls_.push(Call{function, time != nullptr, time ? *time : A_Time{0, 1}});
    auto it = failures_.find(function);
    if (it == failures_.end()) return A_Err(0);
    Failure& f = it->second;
    if (f.skip > 0) {
        --f.skip;
        return A_Err(0);
    }
    // A used-up failure stays in the map but no longer fails anything.
    if (f.count <= 0) return A_Err(0);
    --f.count;
    return f.err;
}

bool Comp::count_override(const char* function, A_long* count) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = count_overrides_.find(function);
    if (it == count_overrides_.end()) return false;
    *count = it->second;
    return true;
}

void Comp::fault(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(what);
}

// counter is a pointer to one of Outstanding's members, so this single method adjusts any of its
// counters by delta under the lock.
void Comp::track(int Outstanding::*counter, int delta) {
    std::lock_guard<std::mutex> lock(mutex_);
    outstanding_.*counter += delta;
}

// Example: 1.5 s at scale 600 gives {900, 600}. NaN gives 0, and values beyond the A_long range
// are clamped before llround, so the cast back cannot overflow.
A_Time to_host_time(double seconds, A_u_long scale) {
    const double v = seconds * static_cast<double>(scale);
    constexpr double lo = std::numeric_limits<A_long>::min(), hi = std::numeric_limits<A_long>::max();
    if (std::isnan(v)) return A_Time{0, scale};
    return A_Time{static_cast<A_long>(std::llround(std::clamp(v, lo, hi))), scale};
}

}  // namespace sim
