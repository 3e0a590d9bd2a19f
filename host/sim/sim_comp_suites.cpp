// The host suites the effect reads a comp through, answered from the sim::Comp model.
// Every handle given out is a host object registered here until it is given back, so a
// stale or foreign handle is caught as a fault instead of being followed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <utf8.h>

#include "host_comp.h"
#include "host_keyframe.h"
#include "host_layer.h"
#include "host_memory.h"
#include "host_outlines.h"
#include "host_pf_interface.h"
#include "host_stream.h"
#include "sim_color_settings.hpp"
#include "sim_comp.hpp"
#include "sim_suites.hpp"

namespace sim {

namespace {

// Every refused call in this file answers with one of these two codes: kBadParam for a missing,
// unknown or wrong-kind argument, and kBadIndex for an index outside the model's range.
constexpr A_Err kBadParam = PF_Err_BAD_CALLBACK_PARAM;
constexpr A_Err kBadIndex = PF_Err_INVALID_INDEX;

// The kind is checked on every lookup, so a handle of one kind passed where another is expected is
// treated as unknown. For example, a mask outline handle given to a stream function finds nothing
// and the call returns kBadParam.
enum class Kind { Stream, MaskOutline, TextOutlines, Path, Mem, EffectRef };

// Base of every registered host object. The handle given to the effect is the object's own
// address. The virtual destructor lets the registry delete any derived object, including ones
// declared inside functions, through an Object pointer.
struct Object {
    Kind kind;
    Comp* comp;
    virtual ~Object() = default;
    Object(Kind k, Comp* c) : kind(k), comp(c) {}
};

// A stream ref. It points into the model's property tree and does not own the property, except in
// the derived type made for effect parameters.
struct StreamObj : Object {
    const Property* prop;
    Layer* layer;     // whose time the property follows
    bool dims_2d;     // a 2D layer's transform property: two dimensions
    // Set by DisposeStream. The object stays registered while values still name it, so later use
    // of the handle can be reported as use after disposal.
    bool disposed = false;
    // Raised by make_value, keyframe values and tangents. Lowered by DisposeStreamValue. The
    // stream is freed only when this is zero and disposed is set.
    int values = 0;   // values handed out that name this stream and are not yet disposed
    // An arbitrary-data parameter's stream: its keys are the instance's.
    EffectParamKeys* arb_keys = nullptr;
    A_long arb_index = 0;
    // An effect parameter's stream: the effect and the parameter's index.
    Effect* param_effect = nullptr;
    A_long param_index = -1;
    StreamObj(Comp* c, const Property* p, Layer* l, bool two_d) : Object(Kind::Stream, c), prop(p), layer(l), dims_2d(two_d) {}
};
// Owns a copy of the outline, so the value stays readable even if the model's outline changes
// later.
struct MaskOutlineObj : Object {
    Outline outline;
    MaskOutlineObj(Comp* c, Outline o) : Object(Kind::MaskOutline, c), outline(std::move(o)) {}
};
// Borrows an outline from the model: a layer's mask or one of a text layer's outlines.
struct PathObj : Object {
    const Outline* outline;
    // Only objects with this set may be checked back in through CheckinPath. Text outline paths
    // are freed with their set instead.
    bool mask;  // checked out through the path query suite
    PathObj(Comp* c, const Outline* o, bool m) : Object(Kind::Path, c), outline(o), mask(m) {}
};
// The paths are registered on their own as well, so each can be used as a path handle. All of them
// are removed together with the set in DisposeTextOutlines.
struct TextOutlinesObj : Object {
    std::vector<PathObj*> paths;
    explicit TextOutlinesObj(Comp* c) : Object(Kind::TextOutlines, c) {}
};
struct MemObj : Object {
    std::vector<unsigned char> bytes;
    // Counts locks not yet undone. Unlock refuses to go below zero, and freeing while this is
    // nonzero is reported.
    int locks = 0;
    MemObj(Comp* c, std::vector<unsigned char> b) : Object(Kind::Mem, c), bytes(std::move(b)) {}
};
// An effect ref given out by GetNewEffectForEffect. It borrows the model's Effect and is removed
// by DisposeEffect.
struct EffectRefObj : Object {
    Effect* effect;
    EffectRefObj(Comp* c, Effect* e) : Object(Kind::EffectRef, c), effect(e) {}
};

// Live host objects, and the model objects (comps, layers, effects) known to be alive.
struct Registry {
    // Guards only the map. Fields of the objects themselves are changed without holding it.
    std::mutex mutex;
    // Keyed by the object's address, which is also the handle value. Lookup therefore needs no
    // separate id, and a freed handle is simply absent.
    std::unordered_map<const void*, Object*> objects;

    // Objects the effect never disposed of (a test that fails a disposal on purpose, or a
    // command that threw) are freed when the host shuts down, as a host frees a project's.
    ~Registry() {
        // Deletes through the virtual destructor, which also frees a property owned by an
        // effect-parameter stream.
        for (auto& entry : objects) delete entry.second;
    }

    // Registers an object and returns it with its own type, so a caller can add and convert to a
    // handle in one expression.
    template <typename T>
    T* add(T* obj) {
        std::lock_guard<std::mutex> lock(mutex);
        objects[obj] = obj;
        return obj;
    }
    template <typename T>
    T* find(const void* handle, Kind kind) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = objects.find(handle);
        if (it == objects.end() || it->second->kind != kind) return nullptr;
        return static_cast<T*>(it->second);
    }
    // The entry is erased under the lock, but the delete happens after the lock is released, so a
    // destructor never runs while the mutex is held.
    void remove(Object* obj) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            objects.erase(obj);
        }
        delete obj;
    }
};

// A function-local static, created on first use. It is destroyed at program exit, which is when
// leftover objects are freed.
Registry& registry() {
    static Registry r;
    return r;
}

// Converts a host time to seconds, for example a value of 30 at a scale of 24 gives 1.25. Callers
// check for a zero scale first.
double seconds(const A_Time& t) { return static_cast<double>(t.value) / static_cast<double>(t.scale); }

// An effect reference not placed in any comp is refused (it has no comp to record in).
Effect* effect_of(PF_ProgPtr ref) { return find_effect(ref); }
// Layer and comp handles are the model objects' own addresses, cast directly and not looked up in
// the registry.
Layer* layer_of(AEGP_LayerH h) { return reinterpret_cast<Layer*>(h); }
AEGP_LayerH handle_of(Layer* l) { return reinterpret_cast<AEGP_LayerH>(l); }
Comp* comp_of(AEGP_CompH h) { return reinterpret_cast<Comp*>(h); }

// Looks up a stream and, if it has been disposed of, reports the use by name through the comp's
// fault and answers null. An unknown handle gives null with no fault.
StreamObj* stream_of(AEGP_StreamRefH h, const char* fn) {
    StreamObj* s = registry().find<StreamObj>(h, Kind::Stream);
    if (s && s->disposed) {
        s->comp->fault(std::string(fn) + ": stream used after it was disposed of");
        return nullptr;
    }
    return s;
}

// Counts the stream as outstanding on the comp before registering it. DisposeStream undoes this
// count.
AEGP_StreamRefH new_stream(Comp* c, const Property* p, Layer* layer, bool two_d = false) {
    c->track(&Outstanding::streams, 1);
    return reinterpret_cast<AEGP_StreamRefH>(registry().add(new StreamObj(c, p, layer, two_d)));
}

// Called after both disposal and value disposal, so whichever happens last frees the stream.
void release_stream_if_done(StreamObj* s) {
    if (s->disposed && s->values == 0) registry().remove(s);
}

// Counts go through here so that a test can make the host answer any number.
A_long answer_count(Comp* c, const char* fn, size_t n) {
    // A forced count from the comp wins. Otherwise the size is capped to fit A_long, so a size of
    // three billion is answered as 2147483647.
    A_long forced = 0;
    if (c->count_override(fn, &forced)) return forced;
    return static_cast<A_long>(std::min<size_t>(n, 0x7fffffff));
}

// An open outline has one segment fewer than it has vertices, and a closed one wraps back. Four
// vertices give 3 segments when open and 4 when closed, and an empty outline gives 0 either way.
A_long num_segments(const Outline& o) {
    const A_long n = static_cast<A_long>(o.vertices.size());
    return o.open ? std::max<A_long>(n - 1, 0) : n;
}

// Vertex `which` of 0 .. segments; a closed outline's last is its first again.
bool outline_vertex(const Outline& o, A_long which, AEGP_MaskVertex* v) {
    // For a closed outline with 4 vertices, indices 0 to 4 are accepted and 4 answers vertex 0.
    // For an open one, 0 to 3 are accepted. A negative index or an empty outline is refused.
    const A_long n = static_cast<A_long>(o.vertices.size());
    if (which < 0 || n == 0 || which > num_segments(o) || (o.open && which >= n)) return false;
    *v = o.vertices[static_cast<size_t>(which == n ? 0 : which)];
    return true;
}

// ---- PF interface suite ----

A_Err GetEffectLayer(PF_ProgPtr ref, AEGP_LayerH* layer) {
    // The effect ref is resolved through find_effect. The refusal below covers refs that do not
    // name a placed effect.
    Effect* e = effect_of(ref);
    if (!e || !layer) return kBadParam;
    if (A_Err err = e->comp->enter("AEGP_GetEffectLayer")) return err;
    *layer = handle_of(e->layer);
    return 0;
}

// Each call makes a new EffectRefObj, even for the same effect. Every ref must be given back
// through DisposeEffect to balance the outstanding effects count.
A_Err GetNewEffectForEffect(AEGP_PluginID, PF_ProgPtr ref, AEGP_EffectRefH* effect) {
    Effect* e = effect_of(ref);
    if (!e || !effect) return kBadParam;
    *effect = nullptr;
    if (A_Err err = e->comp->enter("AEGP_GetNewEffectForEffect")) return err;
    e->comp->track(&Outstanding::effects, 1);
    *effect = reinterpret_cast<AEGP_EffectRefH>(registry().add(new EffectRefObj(e->comp, e)));
    return 0;
}

A_Err ConvertEffectToCompTime(PF_ProgPtr ref, A_long what_time, A_u_long time_scale, A_Time* comp_time) {
    Effect* e = effect_of(ref);
    if (!e || !comp_time) return kBadParam;
    // The asked time is passed to enter before its scale is checked.
    const A_Time asked{what_time, time_scale};
    if (A_Err err = e->comp->enter("AEGP_ConvertEffectToCompTime", &asked)) return err;
    // A zero scale would divide by zero in seconds(), so it is refused here, after enter has seen
    // the call.
    if (time_scale == 0) return kBadParam;
    *comp_time = to_host_time(e->layer->comp_seconds(seconds(asked)), time_scale);
    return 0;
}

A_Err GetEffectCameraMatrix(PF_ProgPtr ref, const A_Time* comp_time, A_Matrix4* matrix, A_FpLong* dist,
                            A_short* w, A_short* h) {
    Effect* e = effect_of(ref);
    if (!e || !comp_time || !matrix || !dist || !w || !h) return kBadParam;
    if (A_Err err = e->comp->enter("AEGP_GetEffectCameraMatrix", comp_time)) return err;
    if (comp_time->scale == 0) return kBadParam;
    double zoom = 0.0;
    const glm::dmat4 k = e->comp->camera_to_world(seconds(*comp_time), &zoom);
    // The memcpy relies on both types holding the same sixteen doubles, in the same order.
    static_assert(sizeof(A_Matrix4) == sizeof(glm::dmat4));
    std::memcpy(matrix, &k, sizeof k);
    *dist = zoom;
    *w = static_cast<A_short>(std::clamp<A_long>(e->comp->width, 0, 32767));
    *h = static_cast<A_short>(std::clamp<A_long>(e->comp->height, 0, 32767));
    return 0;
}

// ---- layer suite ----

A_Err GetCompNumLayers(AEGP_CompH comp, A_long* n) {
    Comp* c = comp_of(comp);
    if (!c || !n) return kBadParam;
    if (A_Err err = c->enter("AEGP_GetCompNumLayers")) return err;
    *n = answer_count(c, "AEGP_GetCompNumLayers", c->num_layers());
    return 0;
}

A_Err GetCompLayerByIndex(AEGP_CompH comp, A_long index, AEGP_LayerH* layer) {
    Comp* c = comp_of(comp);
    if (!c || !layer) return kBadParam;
    *layer = nullptr;
    if (A_Err err = c->enter("AEGP_GetCompLayerByIndex")) return err;
    // Indices are zero-based. Anything from num_layers() up is answered with kBadIndex.
    if (index < 0 || static_cast<size_t>(index) >= c->num_layers()) return kBadIndex;
    *layer = handle_of(&c->layer(static_cast<size_t>(index)));
    return 0;
}

A_Err GetLayerName(AEGP_PluginID, AEGP_LayerH layer, AEGP_MemHandle* name) {
    Layer* l = layer_of(layer);
    if (!l || !name) return kBadParam;
    *name = nullptr;
    if (A_Err err = l->comp->enter("AEGP_GetLayerName")) return err;
    // One extra zeroed UTF-16 unit ends the name. For example, "Ab" gives 6 bytes: two for each
    // letter and two zero bytes.
    std::vector<unsigned char> bytes((l->name.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), l->name.data(), l->name.size() * sizeof(char16_t));
    // The effect must free this handle through FreeMemHandle, which lowers the mem_handles count
    // again.
    l->comp->track(&Outstanding::mem_handles, 1);
    *name = reinterpret_cast<AEGP_MemHandle>(registry().add(new MemObj(l->comp, std::move(bytes))));
    return 0;
}

A_Err GetLayerParentComp(AEGP_LayerH layer, AEGP_CompH* comp) {
    Layer* l = layer_of(layer);
    if (!l || !comp) return kBadParam;
    if (A_Err err = l->comp->enter("AEGP_GetLayerParentComp")) return err;
    *comp = reinterpret_cast<AEGP_CompH>(l->comp);
    return 0;
}

A_Err GetLayerObjectType(AEGP_LayerH layer, AEGP_ObjectType* type) {
    Layer* l = layer_of(layer);
    if (!l || !type) return kBadParam;
    if (A_Err err = l->comp->enter("AEGP_GetLayerObjectType")) return err;
    *type = l->type;
    return 0;
}

A_Err IsVideoActive(AEGP_LayerH layer, AEGP_LTimeMode mode, const A_Time* time, A_Boolean* active) {
    Layer* l = layer_of(layer);
    if (!l || !time || !active) return kBadParam;
    if (A_Err err = l->comp->enter("AEGP_IsVideoActive", time)) return err;
    if (time->scale == 0) return kBadParam;
    // Layer time is converted to comp time, so the test below always compares comp seconds against
    // the in and out points. The out point itself counts as inactive.
    const double c = mode == AEGP_LTimeMode_CompTime ? seconds(*time) : l->comp_seconds(seconds(*time));
    *active = l->video_on && c >= l->in_point && c < l->out_point;
    return 0;
}

A_Err IsLayerVideoReallyOn(AEGP_LayerH layer, A_Boolean* on) {
    Layer* l = layer_of(layer);
    if (!l || !on) return kBadParam;
    if (A_Err err = l->comp->enter("AEGP_IsLayerVideoReallyOn")) return err;
    *on = l->video_on;
    return 0;
}

A_Err ConvertLayerToCompTime(AEGP_LayerH layer, const A_Time* layer_time, A_Time* comp_time) {
    Layer* l = layer_of(layer);
    if (!l || !layer_time || !comp_time) return kBadParam;
    if (A_Err err = l->comp->enter("AEGP_ConvertLayerToCompTime", layer_time)) return err;
    // The result keeps the scale of the time that was passed in.
    if (layer_time->scale == 0) return kBadParam;
    *comp_time = to_host_time(l->comp_seconds(seconds(*layer_time)), layer_time->scale);
    return 0;
}

A_Err GetLayerToWorldXform(AEGP_LayerH layer, const A_Time* comp_time, A_Matrix4* xform) {
    Layer* l = layer_of(layer);
    if (!l || !comp_time || !xform) return kBadParam;
    if (A_Err err = l->comp->enter("AEGP_GetLayerToWorldXform", comp_time)) return err;
    if (comp_time->scale == 0) return kBadParam;
    // The memcpy copies the matrix exactly as the comp computes it, with no reordering.
    const glm::dmat4 m = l->comp->layer_to_world(*l, seconds(*comp_time));
    std::memcpy(xform, &m, sizeof m);
    return 0;
}

A_Err GetLayerFromLayerID(AEGP_CompH comp, AEGP_LayerIDVal id, AEGP_LayerH* layer) {
    Comp* c = comp_of(comp);
    if (!c || !layer) return kBadParam;
    *layer = nullptr;
    if (A_Err err = c->enter("AEGP_GetLayerFromLayerID")) return err;
    Layer* l = c->find_layer(id);
    // An id that no layer in this comp has is refused with kBadParam.
    if (!l) return kBadParam;
    *layer = handle_of(l);
    return 0;
}

A_Err GetLayerID(AEGP_LayerH layer, AEGP_LayerIDVal* id) {
    Layer* l = layer_of(layer);
    if (!l || !id) return kBadParam;
    if (A_Err err = l->comp->enter("AEGP_GetLayerID")) return err;
    *id = l->id;
    return 0;
}

A_Err GetLayerParent(AEGP_LayerH layer, AEGP_LayerH* parent) {
    Layer* l = layer_of(layer);
    if (!l || !parent) return kBadParam;
    *parent = nullptr;
    if (A_Err err = l->comp->enter("AEGP_GetLayerParent")) return err;
    *parent = handle_of(l->parent);
    return 0;
}

// ---- stream suite ----

const char* layer_stream_name(AEGP_LayerStream which) {
    // Only these four transform properties can be asked for. Any other selector maps to null and
    // is refused by the caller.
    switch (which) {
    case AEGP_LayerStream_ANCHORPOINT: return "ADBE Anchor Point";
    case AEGP_LayerStream_POSITION: return "ADBE Position";
    case AEGP_LayerStream_SCALE: return "ADBE Scale";
    case AEGP_LayerStream_ROTATION: return "ADBE Rotate Z";
    default: return nullptr;
    }
}

A_Err GetNewLayerStream(AEGP_PluginID, AEGP_LayerH layer, AEGP_LayerStream which, AEGP_StreamRefH* stream) {
    Layer* l = layer_of(layer);
    if (!l || !stream) return kBadParam;
    *stream = nullptr;
    if (A_Err err = l->comp->enter("AEGP_GetNewLayerStream")) return err;
    const char* name = layer_stream_name(which);
    if (!name) return kBadParam;
    // Rotation is exempt because it is one-dimensional. Position, anchor point and scale of a 2D
    // layer are shown with two dimensions, and their z is kept at 0.
    const bool two_d = !l->three_d && which != AEGP_LayerStream_ROTATION;
    *stream = new_stream(l->comp, &l->transform(name), l, two_d);
    return 0;
}

A_Err GetNewEffectStreamByIndex(AEGP_PluginID, AEGP_EffectRefH effect, A_long index, AEGP_StreamRefH* stream) {
    EffectRefObj* e = registry().find<EffectRefObj>(effect, Kind::EffectRef);
    if (!e || !stream) return kBadParam;
    *stream = nullptr;
    if (A_Err err = e->comp->enter("AEGP_GetNewEffectStreamByIndex")) return err;
    // Only negative indices are refused here. A large index still gets a stream, with no layer id
    // and not arbitrary.
    if (index < 0) return kBadIndex;
    // The stream owns a property made for it: the effect's value of that layer parameter,
    // or a stand-in for an arbitrary-data parameter whose keys the instance keeps.
    EffectParamKeys* keys = e->effect->param_keys;
    const bool arbitrary = keys && keys->is_arbitrary(index);
    auto* prop = new Property;
    prop->match_name = "effect parameter " + std::to_string(index);
    prop->type = arbitrary ? AEGP_StreamType_ARB : AEGP_StreamType_LAYER_ID;
    auto it = e->effect->layer_params.find(index);
    // A parameter with no layer recorded reads layer id 0.
    prop->layer_id = it == e->effect->layer_params.end() ? 0 : it->second;
    // Declared locally so the made property lives and dies with the stream. Deleting it through
    // the registry frees the property through the unique_ptr.
    struct OwningStream : StreamObj {
        std::unique_ptr<Property> owned;
        OwningStream(Comp* c, Property* p, Layer* l) : StreamObj(c, p, l, false), owned(p) {}
    };
    e->comp->track(&Outstanding::streams, 1);
    auto* made = new OwningStream(e->comp, prop, e->effect->layer);
    // These two fields send SetStreamValue and the hidden flag to the effect's parameter streams
    // instead of the property.
    made->param_effect = e->effect;
    made->param_index = index;
    if (arbitrary) {
        // Only arbitrary parameters get keys, which routes keyframe calls to the instance's own
        // keyframe store.
        made->arb_keys = keys;
        made->arb_index = index;
    }
    *stream = reinterpret_cast<AEGP_StreamRefH>(registry().add<StreamObj>(made));
    return 0;
}

// Effect parameters take one-dimensional values and layer ids, passed to the instance;
// a layer's transform property without keyframes takes its new value.
A_Err SetStreamValue(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_StreamValue2* value) {
    StreamObj* s = stream_of(stream, "AEGP_SetStreamValue");
    if (!s || !value) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_SetStreamValue")) return err;
    if (Effect* e = s->param_effect) {
        // An effect whose parameter streams cannot be set refuses the call, without touching
        // layer_params.
        if (!e->param_streams) return kBadParam;
        if (A_Err err = e->param_streams->set_param_stream_value(s->param_index, value->val)) return err;
        // The layer id is recorded so that a later GetNewEffectStreamByIndex for this parameter
        // reads the new value.
        if (e->param_streams->param_is_layer(s->param_index)) e->layer_params[s->param_index] = value->val.layer_id;
        return 0;
    }
    // A stream with no layer, or a keyframed property, cannot take a static value.
    if (!s->layer || !s->prop->keys.empty()) return kBadParam;
    const int dims = s->prop->dimensions();
    if (dims < 1 || dims > 3) return kBadParam;
    // The comp model is the host's own; streams only hand out read-only views of it.
    auto* prop = const_cast<Property*>(s->prop);
    const double xyz[3] = {value->val.three_d.x, value->val.three_d.y, value->val.three_d.z};
    // The first dims components are taken, so a one-dimensional property keeps only x.
    prop->value.assign(xyz, xyz + dims);
    // A 2D layer's three-dimensional transform property keeps its z at 0, matching what make_value
    // reports.
    if (s->dims_2d && dims == 3) prop->value[2] = 0.0;
    return 0;
}

A_Err DisposeStream(AEGP_StreamRefH stream) {
    StreamObj* s = stream_of(stream, "AEGP_DisposeStream");
    if (!s) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_DisposeStream")) return err;
    // Does not free the object while values remain. Further calls through this handle then fault
    // in stream_of.
    s->disposed = true;
    // The outstanding streams count drops now, even if the object itself lives on until its values
    // are disposed of.
    s->comp->track(&Outstanding::streams, -1);
    release_stream_if_done(s);
    return 0;
}

A_Err GetStreamType(AEGP_StreamRefH stream, AEGP_StreamType* type) {
    StreamObj* s = stream_of(stream, "AEGP_GetStreamType");
    if (!s || !type) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_GetStreamType")) return err;
    *type = s->prop->type;
    return 0;
}

// Fills a value of the stream's type at a layer time.
A_Err make_value(StreamObj* s, const Property& p, double layer_s, AEGP_StreamValue2* value) {
    // Zeroed before anything else, so a refused type leaves an all-zero value with no stream
    // attached.
    std::memset(value, 0, sizeof *value);
    switch (p.type) {
    case AEGP_StreamType_NO_DATA:
    case AEGP_StreamType_ARB:  // only keyframe values are offered for these
        return kBadParam;
    case AEGP_StreamType_MASK:
        // Each value gets its own registered outline copy. DisposeStreamValue removes it.
        value->val.mask =
            reinterpret_cast<AEGP_MaskOutlineValH>(registry().add(new MaskOutlineObj(s->comp, p.outline)));
        break;
    case AEGP_StreamType_LAYER_ID:
        value->val.layer_id = p.layer_id;
        break;
    case AEGP_StreamType_COLOR: {
        const std::vector<double> v = p.at(layer_s);
        // Reads four components from the property for red, green, blue and alpha, in that order.
        value->val.color = AEGP_ColorVal{v[0], v[1], v[2], v[3]};
        break;
    }
    default: {
        const std::vector<double> v = p.at(layer_s);
        double xyz[3] = {0.0, 0.0, 0.0};
        // Up to three components are copied, and missing ones stay 0. A one-dimensional value of 5
        // gives (5, 0, 0).
        for (size_t i = 0; i < v.size() && i < 3; ++i) xyz[i] = v[i];
        if (s->dims_2d) xyz[2] = 0.0;
        value->val.three_d = A_FloatPoint3{xyz[0], xyz[1], xyz[2]};
        break;
    }
    }
    // The stream's address is its handle, so DisposeStreamValue can find the stream again from the
    // value.
    value->streamH = reinterpret_cast<AEGP_StreamRefH>(s);
    // Only successfully filled values are counted. Refused types return before this point.
    ++s->values;
    s->comp->track(&Outstanding::values, 1);
    return 0;
}

double stream_layer_seconds(StreamObj* s, AEGP_LTimeMode mode, const A_Time& t) {
    const double secs = seconds(t);
    // Comp time is turned into the layer's time only when the stream has a layer. Layer time, or a
    // stream with no layer, passes through unchanged.
    if (mode == AEGP_LTimeMode_CompTime && s->layer) return s->layer->layer_seconds(secs);
    return secs;
}

A_Err GetNewStreamValue(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_LTimeMode mode, const A_Time* time, A_Boolean,
                        AEGP_StreamValue2* value) {
    StreamObj* s = stream_of(stream, "AEGP_GetNewStreamValue");
    if (!s || !time || !value) return kBadParam;
    // The value is cleared before enter, so a refused call never leaves a stale stream handle in
    // it.
    std::memset(value, 0, sizeof *value);
    if (A_Err err = s->comp->enter("AEGP_GetNewStreamValue", time)) return err;
    if (time->scale == 0) return kBadParam;
    // Keyframed properties are evaluated at the layer time through make_value.
    return make_value(s, *s->prop, stream_layer_seconds(s, mode, *time), value);
}

A_Err DisposeStreamValue(AEGP_StreamValue2* value) {
    if (!value) return kBadParam;
    // Uses the registry directly instead of stream_of. A value may be disposed of after its stream
    // is, and that must not be reported as a fault.
    StreamObj* s = registry().find<StreamObj>(value->streamH, Kind::Stream);
    if (!s) return kBadParam;
    // Checked before enter, so a second disposal of the same value is reported even when enter
    // would refuse the call.
    if (s->values <= 0) {
        s->comp->fault("AEGP_DisposeStreamValue: value disposed of twice");
        return kBadParam;
    }
    if (A_Err err = s->comp->enter("AEGP_DisposeStreamValue")) return err;
    if (s->prop->type == AEGP_StreamType_MASK) {
        // Only mask values own a registered object, and only that object is removed. An already
        // removed mask is skipped.
        if (auto* m = registry().find<MaskOutlineObj>(value->val.mask, Kind::MaskOutline)) registry().remove(m);
    }
    // Arbitrary-data handles go back to the instance's key store, which made them as copies.
    if (s->arb_keys && value->val.arbH) s->arb_keys->dispose_value(s->arb_index, value->val.arbH);
    // Cleared so that a second disposal frees no object. The values count check above catches the
    // repeat.
    value->val.mask = nullptr;
    --s->values;
    s->comp->track(&Outstanding::values, -1);
    // May free a stream that was disposed of while this value was still out.
    release_stream_if_done(s);
    return 0;
}

// ---- dynamic stream suite ----

A_Err GetNewStreamRefForLayer(AEGP_PluginID, AEGP_LayerH layer, AEGP_StreamRefH* stream) {
    Layer* l = layer_of(layer);
    if (!l || !stream) return kBadParam;
    *stream = nullptr;
    if (A_Err err = l->comp->enter("AEGP_GetNewStreamRefForLayer")) return err;
    *stream = new_stream(l->comp, &l->root, l);
    return 0;
}

A_Err GetNumStreamsInGroup(AEGP_StreamRefH group, A_long* n) {
    StreamObj* s = stream_of(group, "AEGP_GetNumStreamsInGroup");
    if (!s || !n) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_GetNumStreamsInGroup")) return err;
    // Only group properties, which have the NO_DATA type, have children that can be counted.
    if (s->prop->type != AEGP_StreamType_NO_DATA) return kBadParam;
    *n = answer_count(s->comp, "AEGP_GetNumStreamsInGroup", s->prop->children.size());
    return 0;
}

A_Err GetDynamicStreamFlags(AEGP_StreamRefH stream, AEGP_DynStreamFlags* flags) {
    StreamObj* s = stream_of(stream, "AEGP_GetDynamicStreamFlags");
    if (!s || !flags) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_GetDynamicStreamFlags")) return err;
    *flags = s->prop->enabled ? AEGP_DynStreamFlag_ACTIVE_EYEBALL : 0;
    if (s->param_effect && s->param_effect->param_streams &&
        s->param_effect->param_streams->param_hidden(s->param_index))
        *flags |= AEGP_DynStreamFlag_HIDDEN;
    return 0;
}

A_Err SetDynamicStreamFlag(AEGP_StreamRefH stream, AEGP_DynStreamFlags flag, A_Boolean, A_Boolean set) {
    StreamObj* s = stream_of(stream, "AEGP_SetDynamicStreamFlag");
    if (!s) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_SetDynamicStreamFlag")) return err;
    // Only the HIDDEN flag of an effect parameter can be changed. Every other flag or stream is
    // refused.
    if (flag != AEGP_DynStreamFlag_HIDDEN || !s->param_effect || !s->param_effect->param_streams) return kBadParam;
    return s->param_effect->param_streams->set_param_hidden(s->param_index, set != 0);
}

A_Err GetNewStreamRefByIndex(AEGP_PluginID, AEGP_StreamRefH group, A_long index, AEGP_StreamRefH* stream) {
    StreamObj* s = stream_of(group, "AEGP_GetNewStreamRefByIndex");
    if (!s || !stream) return kBadParam;
    *stream = nullptr;
    if (A_Err err = s->comp->enter("AEGP_GetNewStreamRefByIndex")) return err;
    if (index < 0 || static_cast<size_t>(index) >= s->prop->children.size()) return kBadIndex;
    *stream = new_stream(s->comp, &s->prop->children[static_cast<size_t>(index)], s->layer);
    return 0;
}

A_Err GetNewStreamRefByMatchname(AEGP_PluginID, AEGP_StreamRefH group, const A_char* name, AEGP_StreamRefH* stream) {
    StreamObj* s = stream_of(group, "AEGP_GetNewStreamRefByMatchname");
    if (!s || !name || !stream) return kBadParam;
    *stream = nullptr;
    if (A_Err err = s->comp->enter("AEGP_GetNewStreamRefByMatchname")) return err;
    const Property* child = s->prop->child(name);
    if (!child) return kBadParam;
    *stream = new_stream(s->comp, child, s->layer);
    return 0;
}

A_Err GetMatchName(AEGP_StreamRefH stream, A_char name[AEGP_MAX_STREAM_MATCH_NAME_SIZE]) {
    StreamObj* s = stream_of(stream, "AEGP_GetMatchName");
    if (!s || !name) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_GetMatchName")) return err;
    // Long names are cut to fit the buffer with room for the terminating zero.
    const size_t n = std::min<size_t>(s->prop->match_name.size(), AEGP_MAX_STREAM_MATCH_NAME_SIZE - 1);
    std::memcpy(name, s->prop->match_name.data(), n);
    name[n] = '\0';
    return 0;
}

A_Err AreDimensionsSeparated(AEGP_StreamRefH leader, A_Boolean* separated) {
    StreamObj* s = stream_of(leader, "AEGP_AreDimensionsSeparated");
    if (!s || !separated) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_AreDimensionsSeparated")) return err;
    *separated = s->prop->separated;
    return 0;
}

A_Err GetSeparationFollower(AEGP_StreamRefH leader, A_short dimension, AEGP_StreamRefH* follower) {
    StreamObj* s = stream_of(leader, "AEGP_GetSeparationFollower");
    if (!s || !follower) return kBadParam;
    *follower = nullptr;
    if (A_Err err = s->comp->enter("AEGP_GetSeparationFollower")) return err;
    // An unseparated property has no followers to give, whatever dimension is asked for.
    if (!s->prop->separated || dimension < 0 || static_cast<size_t>(dimension) >= s->prop->followers.size())
        return kBadIndex;
    *follower = new_stream(s->comp, &s->prop->followers[static_cast<size_t>(dimension)], s->layer);
    return 0;
}

// ---- keyframe suite ----

A_Err GetStreamNumKFs(AEGP_StreamRefH stream, A_long* n) {
    StreamObj* s = stream_of(stream, "AEGP_GetStreamNumKFs");
    if (!s || !n) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_GetStreamNumKFs")) return err;
    // An arbitrary parameter's key count comes from the instance, and a negative answer counts as
    // none.
    const size_t keys = s->arb_keys ? static_cast<size_t>(std::max<A_long>(s->arb_keys->num_keys(s->arb_index), 0))
                                    : s->prop->keys.size();
    *n = answer_count(s->comp, "AEGP_GetStreamNumKFs", keys);
    return 0;
}

const Keyframe* key_of(StreamObj* s, AEGP_KeyframeIndex index) {
    // Bounds are checked against the property's keys only. Arbitrary parameter keys are not
    // reached through here.
    if (index < 0 || static_cast<size_t>(index) >= s->prop->keys.size()) return nullptr;
    return &s->prop->keys[static_cast<size_t>(index)];
}

A_Err GetKeyframeTime(AEGP_StreamRefH stream, AEGP_KeyframeIndex index, AEGP_LTimeMode mode, A_Time* time) {
    StreamObj* s = stream_of(stream, "AEGP_GetKeyframeTime");
    if (!s || !time) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_GetKeyframeTime")) return err;
    const Keyframe* k = key_of(s, index);
    if (!k) return kBadIndex;
    // Key times are stored in layer seconds. They are moved to comp time only when asked and when
    // the stream has a layer.
    const double t = mode == AEGP_LTimeMode_CompTime && s->layer ? s->layer->comp_seconds(k->time) : k->time;
    *time = to_host_time(t, s->comp->time_scale);
    return 0;
}

A_Err GetNewKeyframeValue(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_KeyframeIndex index, AEGP_StreamValue2* value) {
    StreamObj* s = stream_of(stream, "AEGP_GetNewKeyframeValue");
    if (!s || !value) return kBadParam;
    std::memset(value, 0, sizeof *value);
    if (A_Err err = s->comp->enter("AEGP_GetNewKeyframeValue")) return err;
    if (s->arb_keys) {
        PF_Handle copy = nullptr;
        // The key is copied by the instance, and a failure is passed on as it is. The copy is
        // given back through DisposeStreamValue.
        if (A_Err err = s->arb_keys->copy_key(s->arb_index, index, &copy)) return err;
        value->val.arbH = copy;
        // Ties the value to this stream so that its disposal finds the stream and returns the
        // handle to the key store.
        value->streamH = stream;
        ++s->values;
        s->comp->track(&Outstanding::values, 1);
        return 0;
    }
    const Keyframe* k = key_of(s, index);
    if (!k) return kBadIndex;
    // The value is made at the key's own time, so it reads the key's stored value.
    return make_value(s, *s->prop, k->time, value);
}

A_Err GetStreamValueDimensionality(AEGP_StreamRefH stream, A_short* dims) {
    StreamObj* s = stream_of(stream, "AEGP_GetStreamValueDimensionality");
    if (!s || !dims) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_GetStreamValueDimensionality")) return err;
    // A 2D layer's stream reports at most two dimensions. A forced answer is clamped into
    // A_short's range.
    A_long n = s->dims_2d ? std::min(s->prop->dimensions(), 2) : s->prop->dimensions();
    if (s->comp->count_override("AEGP_GetStreamValueDimensionality", &n)) n = std::clamp<A_long>(n, -32768, 32767);
    *dims = static_cast<A_short>(n);
    return 0;
}

A_Err GetNewKeyframeSpatialTangents(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_KeyframeIndex index,
                                    AEGP_StreamValue2* in, AEGP_StreamValue2* out) {
    StreamObj* s = stream_of(stream, "AEGP_GetNewKeyframeSpatialTangents");
    if (!s || !in || !out) return kBadParam;
    std::memset(in, 0, sizeof *in);
    std::memset(out, 0, sizeof *out);
    if (A_Err err = s->comp->enter("AEGP_GetNewKeyframeSpatialTangents")) return err;
    const Keyframe* k = key_of(s, index);
    if (!k) return kBadIndex;
    // A 2D layer's tangents have no z. The z is taken from the keyframe only for 3D layers.
    const double zi = s->dims_2d ? 0.0 : k->in_tangent[2], zo = s->dims_2d ? 0.0 : k->out_tangent[2];
    in->val.three_d = A_FloatPoint3{k->in_tangent[0], k->in_tangent[1], zi};
    out->val.three_d = A_FloatPoint3{k->out_tangent[0], k->out_tangent[1], zo};
    in->streamH = out->streamH = stream;
    // Both tangent values must be disposed of before a disposed stream can be freed.
    s->values += 2;
    s->comp->track(&Outstanding::values, 2);
    return 0;
}

// Only the keys of arbitrary-data parameters can be set here.
A_Err SetKeyframeValue(AEGP_StreamRefH stream, AEGP_KeyframeIndex index, const AEGP_StreamValue2* value) {
    StreamObj* s = stream_of(stream, "AEGP_SetKeyframeValue");
    if (!s || !value) return kBadParam;
    if (A_Err err = s->comp->enter("AEGP_SetKeyframeValue")) return err;
    // A missing handle is refused before the instance is asked to set the key.
    if (!s->arb_keys || !value->val.arbH) return kBadParam;
    return s->arb_keys->set_key(s->arb_index, index, value->val.arbH);
}

// ---- mask outline suite ----

MaskOutlineObj* mask_of(AEGP_MaskOutlineValH h) { return registry().find<MaskOutlineObj>(h, Kind::MaskOutline); }

A_Err IsMaskOutlineOpen(AEGP_MaskOutlineValH outline, A_Boolean* open) {
    // Mask outline handles come from mask stream values. They are freed only when that value is
    // disposed of.
    MaskOutlineObj* m = mask_of(outline);
    if (!m || !open) return kBadParam;
    if (A_Err err = m->comp->enter("AEGP_IsMaskOutlineOpen")) return err;
    *open = m->outline.open;
    return 0;
}

A_Err GetMaskOutlineNumSegments(AEGP_MaskOutlineValH outline, A_long* n) {
    MaskOutlineObj* m = mask_of(outline);
    if (!m || !n) return kBadParam;
    if (A_Err err = m->comp->enter("AEGP_GetMaskOutlineNumSegments")) return err;
    *n = answer_count(m->comp, "AEGP_GetMaskOutlineNumSegments", static_cast<size_t>(num_segments(m->outline)));
    return 0;
}

A_Err GetMaskOutlineVertexInfo(AEGP_MaskOutlineValH outline, A_long which, AEGP_MaskVertex* vertex) {
    MaskOutlineObj* m = mask_of(outline);
    if (!m || !vertex) return kBadParam;
    if (A_Err err = m->comp->enter("AEGP_GetMaskOutlineVertexInfo")) return err;
    // Answers kBadIndex for an index that outline_vertex refuses.
    return outline_vertex(m->outline, which, vertex) ? 0 : kBadIndex;
}

// ---- text layer suite ----

A_Err GetNewTextOutlines(AEGP_LayerH layer, const A_Time* time, AEGP_TextOutlinesH* outlines) {
    Layer* l = layer_of(layer);
    if (!l || !time || !outlines) return kBadParam;
    *outlines = nullptr;
    if (A_Err err = l->comp->enter("AEGP_GetNewTextOutlines", time)) return err;
    // Only text layers have outlines, and any other layer type is refused.
    if (l->type != AEGP_ObjectType_TEXT) return kBadParam;
    auto* t = registry().add(new TextOutlinesObj(l->comp));
    // Each outline becomes its own path handle, marked as not checked out. The effect can read it
    // through the path data suite, but CheckinPath refuses it.
    for (const Outline& o : l->text_outlines) t->paths.push_back(registry().add(new PathObj(l->comp, &o, false)));
    // One count per outlines set, however many paths it holds.
    l->comp->track(&Outstanding::text_outlines, 1);
    *outlines = reinterpret_cast<AEGP_TextOutlinesH>(t);
    return 0;
}

A_Err DisposeTextOutlines(AEGP_TextOutlinesH outlines) {
    auto* t = registry().find<TextOutlinesObj>(outlines, Kind::TextOutlines);
    if (!t) return kBadParam;
    if (A_Err err = t->comp->enter("AEGP_DisposeTextOutlines")) return err;
    t->comp->track(&Outstanding::text_outlines, -1);
    // The paths go first, while the set still lists them, and then the set itself.
    for (PathObj* p : t->paths) registry().remove(p);
    registry().remove(t);
    return 0;
}

A_Err GetNumTextOutlines(AEGP_TextOutlinesH outlines, A_long* n) {
    auto* t = registry().find<TextOutlinesObj>(outlines, Kind::TextOutlines);
    if (!t || !n) return kBadParam;
    if (A_Err err = t->comp->enter("AEGP_GetNumTextOutlines")) return err;
    *n = answer_count(t->comp, "AEGP_GetNumTextOutlines", t->paths.size());
    return 0;
}

A_Err GetIndexedTextOutline(AEGP_TextOutlinesH outlines, A_long index, PF_PathOutlinePtr* path) {
    auto* t = registry().find<TextOutlinesObj>(outlines, Kind::TextOutlines);
    if (!t || !path) return kBadParam;
    *path = nullptr;
    if (A_Err err = t->comp->enter("AEGP_GetIndexedTextOutline")) return err;
    if (index < 0 || static_cast<size_t>(index) >= t->paths.size()) return kBadIndex;
    *path = reinterpret_cast<PF_PathOutlinePtr>(t->paths[static_cast<size_t>(index)]);
    return 0;
}

// ---- path query and path data suites ----

PF_Err NumPaths(PF_ProgPtr ref, A_long* n) {
    Effect* e = effect_of(ref);
    if (!e || !n) return kBadParam;
    if (A_Err err = e->comp->enter("PF_NumPaths")) return err;
    *n = answer_count(e->comp, "PF_NumPaths", e->layer->masks.size());
    return 0;
}

PF_Err PathInfo(PF_ProgPtr ref, A_long index, PF_PathID* id) {
    Effect* e = effect_of(ref);
    if (!e || !id) return kBadParam;
    if (A_Err err = e->comp->enter("PF_PathInfo")) return err;
    if (index < 0 || static_cast<size_t>(index) >= e->layer->masks.size()) return kBadIndex;
    *id = e->layer->masks[static_cast<size_t>(index)].id;
    return 0;
}

PF_Err CheckoutPath(PF_ProgPtr ref, PF_PathID id, A_long what_time, A_long, A_u_long time_scale,
                    PF_PathOutlinePtr* path) {
    Effect* e = effect_of(ref);
    if (!e || !path) return kBadParam;
    *path = nullptr;
    const A_Time asked{what_time, time_scale};
    if (A_Err err = e->comp->enter("PF_CheckoutPath", &asked)) return err;
    // Matches masks by id, not position. An unknown id leaves the path null and still returns 0.
    for (const Mask& m : e->layer->masks) {
        if (m.id != id) continue;
        e->comp->track(&Outstanding::paths, 1);
        *path = reinterpret_cast<PF_PathOutlinePtr>(registry().add(new PathObj(e->comp, &m.outline, true)));
        break;
    }
    return 0;
}

PF_Err CheckinPath(PF_ProgPtr ref, PF_PathID, PF_Boolean, PF_PathOutlinePtr path) {
    Effect* e = effect_of(ref);
    if (!e) return kBadParam;
    if (A_Err err = e->comp->enter("PF_CheckinPath")) return err;
    // The path id and the changed flag given by the caller are ignored. Only the handle decides
    // what is checked in.
    auto* p = registry().find<PathObj>(path, Kind::Path);
    // A text outline path, a stale handle or an unknown pointer is reported as a fault as well as
    // refused.
    if (!p || !p->mask) {
        e->comp->fault("PF_CheckinPath: not a checked-out mask");
        return kBadParam;
    }
    e->comp->track(&Outstanding::paths, -1);
    registry().remove(p);
    return 0;
}

PathObj* path_of(PF_PathOutlinePtr h) { return registry().find<PathObj>(h, Kind::Path); }

// Serves both mask checkouts and text outline paths, since both are PathObj.
PF_Err PathIsOpen(PF_ProgPtr, PF_PathOutlinePtr path, PF_Boolean* open) {
    PathObj* p = path_of(path);
    if (!p || !open) return kBadParam;
    if (A_Err err = p->comp->enter("PF_PathIsOpen")) return err;
    *open = p->outline->open;
    return 0;
}

PF_Err PathNumSegments(PF_ProgPtr, PF_PathOutlinePtr path, A_long* n) {
    PathObj* p = path_of(path);
    if (!p || !n) return kBadParam;
    if (A_Err err = p->comp->enter("PF_PathNumSegments")) return err;
    *n = answer_count(p->comp, "PF_PathNumSegments", static_cast<size_t>(num_segments(*p->outline)));
    return 0;
}

PF_Err PathVertexInfo(PF_ProgPtr, PF_PathOutlinePtr path, A_long which, PF_PathVertex* vertex) {
    PathObj* p = path_of(path);
    if (!p || !vertex) return kBadParam;
    if (A_Err err = p->comp->enter("PF_PathVertexInfo")) return err;
    AEGP_MaskVertex v{};
    // Applies the same index rules as the mask outline suite, including wrapping for closed
    // outlines.
    if (!outline_vertex(*p->outline, which, &v)) return kBadIndex;
    *vertex = PF_PathVertex{v.x, v.y, v.x + v.tan_in_x, v.y + v.tan_in_y, v.x + v.tan_out_x, v.y + v.tan_out_y};
    return 0;
}

A_Err SetLayerFlag(AEGP_LayerH layer, AEGP_LayerFlags flag, A_Boolean value) {
    Layer* l = layer_of(layer);
    if (!l) return kBadParam;
    if (A_Err err = l->comp->enter("AEGP_SetLayerFlag")) return err;
    // Only the collapse and 3D flags are modelled, and any other flag is refused. Changing the 3D
    // flag affects streams made later, through two_d in GetNewLayerStream.
    switch (flag) {
    case AEGP_LayerFlag_COLLAPSE: l->collapse = value != 0; return 0;
    case AEGP_LayerFlag_LAYER_IS_3D: l->three_d = value != 0; return 0;
    default: return kBadParam;
    }
}

// ---- comp suite ----

A_Err CreateNullInComp(const A_char* name, AEGP_CompH comp, const A_Time* duration, AEGP_LayerH* null_layer) {
    Comp* c = comp_of(comp);
    if (!c || !name || !null_layer) return kBadParam;
    *null_layer = nullptr;
    if (A_Err err = c->enter("AEGP_CreateNullInComp", duration)) return err;
    const std::string utf8_name = name;
    // The name must be valid UTF-8. It is then stored as UTF-16, like other layer names.
    if (!utf8::is_valid(utf8_name.begin(), utf8_name.end())) return kBadParam;
    std::u16string units;
    utf8::utf8to16(utf8_name.begin(), utf8_name.end(), std::back_inserter(units));
    // The new layer goes on top of the comp's stack, so layer indices given out before this call
    // may now name other layers.
    Layer& made = c->add_layer_on_top(AEGP_ObjectType_AV, units);
    made.null_layer = true;
    // With no usable duration the out point is left as add_layer_on_top set it. A start of 2 and a
    // duration of 5 give an out point of 7.
    if (duration && duration->scale != 0) made.out_point = made.start + seconds(*duration);
    *null_layer = handle_of(&made);
    return 0;
}

// ---- memory and effect suites ----

MemObj* mem_of(AEGP_MemHandle h) { return registry().find<MemObj>(h, Kind::Mem); }

A_Err FreeMemHandle(AEGP_MemHandle mem) {
    MemObj* m = mem_of(mem);
    if (!m) return kBadParam;
    if (A_Err err = m->comp->enter("AEGP_FreeMemHandle")) return err;
    // Reported as a fault, but the handle is still freed.
    if (m->locks != 0) m->comp->fault("AEGP_FreeMemHandle: freed while locked");
    // Takes away its remaining locks so the outstanding locks count stays balanced after the free.
    m->comp->track(&Outstanding::locks, -m->locks);
    m->comp->track(&Outstanding::mem_handles, -1);
    registry().remove(m);
    return 0;
}

A_Err LockMemHandle(AEGP_MemHandle mem, void** bytes) {
    MemObj* m = mem_of(mem);
    if (!m || !bytes) return kBadParam;
    *bytes = nullptr;
    if (A_Err err = m->comp->enter("AEGP_LockMemHandle")) return err;
    ++m->locks;
    m->comp->track(&Outstanding::locks, 1);
    *bytes = m->bytes.data();
    return 0;
}

A_Err UnlockMemHandle(AEGP_MemHandle mem) {
    MemObj* m = mem_of(mem);
    if (!m) return kBadParam;
    if (A_Err err = m->comp->enter("AEGP_UnlockMemHandle")) return err;
    // An unlock with no lock left is reported as a fault and refused, and the count stays at zero.
    if (m->locks == 0) {
        m->comp->fault("AEGP_UnlockMemHandle: not locked");
        return kBadParam;
    }
    --m->locks;
    m->comp->track(&Outstanding::locks, -1);
    return 0;
}

A_Err GetMemHandleSize(AEGP_MemHandle mem, AEGP_MemSize* size) {
    MemObj* m = mem_of(mem);
    if (!m || !size) return kBadParam;
    if (A_Err err = m->comp->enter("AEGP_GetMemHandleSize")) return err;
    A_long forced = 0;
    *size = m->comp->count_override("AEGP_GetMemHandleSize", &forced) ? static_cast<AEGP_MemSize>(forced)
                                                                      : static_cast<AEGP_MemSize>(m->bytes.size());
    return 0;
}

A_Err DisposeEffect(AEGP_EffectRefH effect) {
    EffectRefObj* e = registry().find<EffectRefObj>(effect, Kind::EffectRef);
    if (!e) return kBadParam;
    if (A_Err err = e->comp->enter("AEGP_DisposeEffect")) return err;
    e->comp->track(&Outstanding::effects, -1);
    // Only the ref is freed. The Effect in the model is untouched.
    registry().remove(e);
    return 0;
}

// Suite tables are filled in by position, so each function must sit in its member's place in the
// suite struct.
const AEGP_PFInterfaceSuite1 kPFInterface{&GetEffectLayer, &GetNewEffectForEffect, &ConvertEffectToCompTime,
                                          &GetEffectCameraMatrix};
// One table serves every layer suite version registered below.
const AEGP_LayerSuite kLayer{&GetCompNumLayers,       &GetCompLayerByIndex,  &GetLayerName,
                             &GetLayerParentComp,     &GetLayerObjectType,   &IsVideoActive,
                             &IsLayerVideoReallyOn,   &ConvertLayerToCompTime, &GetLayerToWorldXform,
                             &GetLayerFromLayerID,    &GetLayerID,           &GetLayerParent,
                             &SetLayerFlag};
const AEGP_StreamSuite kStream{&GetNewLayerStream, &GetNewEffectStreamByIndex, &DisposeStream,
                               &GetStreamType,     &GetNewStreamValue,         &DisposeStreamValue,
                               &SetStreamValue};
const AEGP_DynamicStreamSuite5 kDynamicStream{&GetNewStreamRefForLayer,    &GetNumStreamsInGroup,
                                              &GetDynamicStreamFlags,      &GetNewStreamRefByIndex,
                                              &GetNewStreamRefByMatchname, &GetMatchName,
                                              &AreDimensionsSeparated,     &GetSeparationFollower,
                                              &SetDynamicStreamFlag};
const AEGP_KeyframeSuite4 kKeyframe{&GetStreamNumKFs, &GetKeyframeTime, &GetNewKeyframeValue,
                                    &GetStreamValueDimensionality, &GetNewKeyframeSpatialTangents,
                                    &SetKeyframeValue};
const AEGP_MaskOutlineSuite5 kMaskOutline{&IsMaskOutlineOpen, &GetMaskOutlineNumSegments, &GetMaskOutlineVertexInfo};
const AEGP_TextLayerSuite1 kTextLayer{&GetNewTextOutlines, &DisposeTextOutlines, &GetNumTextOutlines,
                                      &GetIndexedTextOutline};
const PF_PathQuerySuite1 kPathQuery{&NumPaths, &PathInfo, &CheckoutPath, &CheckinPath};
const PF_PathDataSuite1 kPathData{&PathIsOpen, &PathNumSegments, &PathVertexInfo};
const AEGP_MemorySuite1 kMemory{&FreeMemHandle, &LockMemHandle, &UnlockMemHandle, &GetMemHandleSize};
const AEGP_EffectSuite1 kEffect{&DisposeEffect};
const AEGP_CompSuite11 kCompSuite{&CreateNullInComp};

}  // namespace

// The color settings suite is registered on every call. The tables below are added once for the
// life of the program, even when threads race here.
void register_comp_suites() {
    register_color_settings_suite();
    static std::once_flag once;
    std::call_once(once, [] {
        Suites& s = Suites::instance();
        s.add(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &kPFInterface);
        // Each listed version is answered by the same table.
        for (int32_t v : {kAEGPLayerSuiteVersion5, kAEGPLayerSuiteVersion11, kAEGPLayerSuiteVersion13,
                          kAEGPLayerSuiteVersion14})
            s.add(kAEGPLayerSuite, v, &kLayer);
        for (int32_t v : {kAEGPStreamSuiteVersion4, kAEGPStreamSuiteVersion7, kAEGPStreamSuiteVersion9})
            s.add(kAEGPStreamSuite, v, &kStream);
        for (int32_t v : {kAEGPDynamicStreamSuiteVersion2, kAEGPDynamicStreamSuiteVersion5})
            s.add(kAEGPDynamicStreamSuite, v, &kDynamicStream);
        s.add(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4, &kKeyframe);
        s.add(kAEGPMaskOutlineSuite, kAEGPMaskOutlineSuiteVersion5, &kMaskOutline);
        s.add(kAEGPTextLayerSuite, kAEGPTextLayerSuiteVersion1, &kTextLayer);
        s.add(kPFPathQuerySuite, kPFPathQuerySuiteVersion1, &kPathQuery);
        s.add(kPFPathDataSuite, kPFPathDataSuiteVersion1, &kPathData);
        s.add(kAEGPMemorySuite, kAEGPMemorySuiteVersion1, &kMemory);
        for (int32_t v : {kAEGPEffectSuiteVersion1, kAEGPEffectSuiteVersion3}) s.add(kAEGPEffectSuite, v, &kEffect);
        s.add(kAEGPCompSuite, kAEGPCompSuiteVersion11, &kCompSuite);
    });
}

}  // namespace sim
