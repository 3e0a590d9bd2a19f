/*
 * Simulates an effect host for a plug-in module: `EffectHost` loads the module, sends it commands
 * with copies of the global or per-instance in and out data, and collects the parameter
 * definitions the effect adds during params setup. Slot 0 of every definition list is the input
 * layer, so effect parameters start at index 1. Each `Instance` copies those definitions into
 * slots holding a current value, time-sorted keyframes and an injectable checkout error. It
 * evaluates them at a time for checkouts and for the parameter array sent with UI commands, then
 * takes back the values the effect changed. Arbitrary-data values are created, copied,
 * interpolated and disposed of only through the effect's own arbitrary callback, so every handle
 * the host holds is paired with a dispose call.
 */
#include "sim_effect.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim_ansi.hpp"
#include "sim_handles.hpp"
#include "sim_param_suites.hpp"
#include "sim_suites.hpp"
#include "sim_ui.hpp"
#include "sim_world.hpp"

namespace sim {

namespace {

// Packs four characters into one long, the first character in the high byte, for the application
// id every in data carries.
constexpr A_long kSimApplId = ('S' << 24) | ('i' << 16) | ('m' << 8) | 'H';

// Linear blend: u = 0 gives a, u = 1 gives b, and u = 0.5 gives the midpoint.
double lerp(double a, double b, double u) { return a + (b - a) * u; }
// Rounds half away from zero through `lround`, so blending 0 to 10 at u = 0.25 gives 2.5, which
// becomes 3.
A_long lerp_long(A_long a, A_long b, double u) { return static_cast<A_long>(std::lround(lerp(a, b, u))); }
// Used per colour channel: blending 0 to 255 at u = 0.5 gives 127.5, which rounds to 128.
uint8_t lerp_byte(uint8_t a, uint8_t b, double u) { return static_cast<uint8_t>(std::lround(lerp(a, b, u))); }

// The value block of `left` moved a fraction u towards `right`, for the types the host
// interpolates itself; every other type holds the left key's value.
void interpolate_value(PF_ParamDef& out, const PF_ParamDef& left, const PF_ParamDef& right, double u) {
    // `out` already holds a copy of the left value, so only the value fields of the interpolated
    // types are overwritten here.
    switch (out.param_type) {
        case PF_Param_FLOAT_SLIDER: out.u.fs_d.value = lerp(left.u.fs_d.value, right.u.fs_d.value, u); break;
        case PF_Param_SLIDER: out.u.sd.value = lerp_long(left.u.sd.value, right.u.sd.value, u); break;
        case PF_Param_FIX_SLIDER: out.u.fd.value = lerp_long(left.u.fd.value, right.u.fd.value, u); break;
        case PF_Param_ANGLE: out.u.ad.value = lerp_long(left.u.ad.value, right.u.ad.value, u); break;
        // A point blends x and y separately, so keys at (0, 0) and (100, 40) give (50, 20) at u =
        // 0.5.
        case PF_Param_POINT:
            out.u.td.x_value = lerp_long(left.u.td.x_value, right.u.td.x_value, u);
            out.u.td.y_value = lerp_long(left.u.td.y_value, right.u.td.y_value, u);
            break;
        case PF_Param_COLOR: {
            const PF_Pixel8 &a = left.u.cd.value, &b = right.u.cd.value;
            // The braced list fills the `PF_Pixel8` fields in declaration order: alpha, red,
            // green, blue.
            out.u.cd.value = {lerp_byte(a.alpha, b.alpha, u), lerp_byte(a.red, b.red, u),
                              lerp_byte(a.green, b.green, u), lerp_byte(a.blue, b.blue, u)};
            break;
        }
        default: break;
    }
}

// Every effect_ref this host hands out points to an `EffectRef` member, either the host's own or
// an instance's.
EffectRef* ref_of(void* effect_ref) { return static_cast<EffectRef*>(effect_ref); }

}  // namespace

// Returns a copy of `def` with only its float slider value replaced; the passed definition is
// unchanged.
PF_ParamDef with_float(PF_ParamDef def, double value) {
    def.u.fs_d.value = value;
    return def;
}

// ---------------------------------------------------------------------------------------
// Instance

Instance::Instance(EffectHost& host) : host_(host), ref_{&host, this} {}

// Sets the time for later `param_array` calls; checkouts carry their own time and do not read it.
void Instance::set_time(A_long time, A_long time_step, A_u_long time_scale) {
    std::lock_guard<std::mutex> lock(mutex_);
    in_data_.current_time = time;
    in_data_.time_step = time_step;
    in_data_.time_scale = time_scale;
}

// Precondition: index is a valid slot, otherwise `at` throws. No lock is taken here.
PF_ParamDef& Instance::value(int index) { return slots_.at(static_cast<size_t>(index)).value; }

// Stored bytes become a value through the effect's own unflatten callback, as the host
// reads a project.
PF_Err Instance::unflatten(int index, const std::vector<uint8_t>& bytes, PF_Handle& fresh) {
    // The handle written through `arbPH` lands in `fresh`. The caller takes ownership and must
    // dispose of it.
    PF_ArbParamsExtra extra{};
    extra.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    extra.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(bytes.size());
    extra.u.unflatten_func_params.flat_dataPV = bytes.data();
    extra.u.unflatten_func_params.arbPH = &fresh;
    if (PF_Err err = host_.arbitrary(index, extra)) return err;
    // An effect that reports success but writes no handle is treated as a failed callback.
    return fresh ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

// The new value is fully unflattened before the old handle is disposed of, so a failing unflatten
// leaves the slot's value untouched.
PF_Err Instance::set_arb_bytes(int index, const std::vector<uint8_t>& bytes) {
    PF_ParamDef& def = value(index);
    if (def.param_type != PF_Param_ARBITRARY_DATA) return PF_Err_BAD_CALLBACK_PARAM;
    PF_Handle fresh = nullptr;
    if (PF_Err err = unflatten(index, bytes, fresh)) return err;
    if (def.u.arb_d.value) host_.dispose_arb(index, def.u.arb_d.value, in_data_);
    def.u.arb_d.value = fresh;
    return PF_Err_NONE;
}

// Returns an empty vector for a null handle. The lock is always paired with an unlock, even when
// the lock returns null.
std::vector<uint8_t> Instance::bytes_of(PF_Handle h) const {
    std::vector<uint8_t> bytes;
    if (!h) return bytes;
    const PF_HandleSuite1* suite = Handles::instance().suite();
    const auto* p = static_cast<const uint8_t*>(suite->host_lock_handle(h));
    if (p) bytes.assign(p, p + suite->host_get_handle_size(h));
    suite->host_unlock_handle(h);
    return bytes;
}

// Non-arbitrary slots yield an empty vector instead of reading an unrelated union member as a
// handle.
std::vector<uint8_t> Instance::arb_bytes(int index) const {
    const PF_ParamDef& def = slots_.at(static_cast<size_t>(index)).value;
    return bytes_of(def.param_type == PF_Param_ARBITRARY_DATA ? def.u.arb_d.value : nullptr);
}

std::vector<std::vector<uint8_t>> Instance::arb_key_bytes(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<uint8_t>> out;
    // One byte vector per key, in key time order.
    for (const Key& k : slots_.at(static_cast<size_t>(index)).keys) out.push_back(bytes_of(k.def.u.arb_d.value));
    return out;
}

// A copy made by the effect's own copy callback, as the host copies a value.
PF_Err Instance::copy_arb(int index, PF_Handle from, PF_Handle* to) {
    *to = nullptr;
    PF_ArbParamsExtra extra{};
    extra.which_function = PF_Arbitrary_COPY_FUNC;
    extra.u.copy_func_params.src_arbH = from;
    extra.u.copy_func_params.dst_arbPH = to;
    // On entry `*to` is null. The effect may both fail and leave a handle behind; that handle is
    // disposed of so the caller never receives a half-made copy.
    const PF_Err err = host_.arbitrary(index, extra);
    if (err && *to) {
        host_.dispose_arb(index, *to, in_data_);
        *to = nullptr;
    }
    // Success without a handle becomes out of memory, so a success return always has `*to` set.
    if (!err && !*to) return PF_Err_OUT_OF_MEMORY;
    return err;
}

// Index 0, the input layer, and any out-of-range index report false rather than failing.
bool Instance::is_arbitrary(A_long index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index > 0 && static_cast<size_t>(index) < slots_.size() &&
           slots_[static_cast<size_t>(index)].value.param_type == PF_Param_ARBITRARY_DATA;
}

// Index 0 and any out-of-range index report zero keys.
A_long Instance::num_keys(A_long index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index <= 0 || static_cast<size_t>(index) >= slots_.size()) return 0;
    return static_cast<A_long>(slots_[static_cast<size_t>(index)].keys.size());
}

A_Err Instance::copy_key(A_long index, A_long key, PF_Handle* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // `*out` is cleared before the index checks, so the caller sees null on every failure after a
    // non-null `out`.
    if (!out) return PF_Err_BAD_CALLBACK_PARAM;
    *out = nullptr;
    if (index <= 0 || static_cast<size_t>(index) >= slots_.size()) return PF_Err_INVALID_INDEX;
    const std::vector<Key>& keys = slots_[static_cast<size_t>(index)].keys;
    if (key < 0 || static_cast<size_t>(key) >= keys.size()) return PF_Err_INVALID_INDEX;
    return copy_arb(index, keys[static_cast<size_t>(key)].def.u.arb_d.value, out);
}

A_Err Instance::set_key(A_long index, A_long key, PF_Handle value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index <= 0 || static_cast<size_t>(index) >= slots_.size()) return PF_Err_INVALID_INDEX;
    std::vector<Key>& keys = slots_[static_cast<size_t>(index)].keys;
    if (key < 0 || static_cast<size_t>(key) >= keys.size()) return PF_Err_INVALID_INDEX;
    // The replacement is copied first; only after the copy succeeds is the held handle disposed of
    // and swapped, so a failed copy leaves the key intact.
    PF_Handle fresh = nullptr;
    if (PF_Err err = copy_arb(index, value, &fresh)) return err;
    PF_Handle& held = keys[static_cast<size_t>(key)].def.u.arb_d.value;
    host_.dispose_arb(index, held, in_data_);
    held = fresh;
    return PF_Err_NONE;
}

// Disposes of a handle the caller got from this instance, such as one from `copy_key`, under this
// instance's in data.
void Instance::dispose_value(A_long index, PF_Handle value) { host_.dispose_arb(index, value, in_data_); }

// Disposes of the arbitrary copies `param_array` made for the last array; must run before
// `array_values_` is rebuilt or dropped.
void Instance::release_array_copies() {
    for (const auto& [i, handle] : array_copies_) {
        // A changed value's old handle was disposed of by the effect itself.
        const bool replaced = i < array_values_.size() && (array_values_[i].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE);
        if (!replaced) host_.dispose_arb(static_cast<int>(i), handle, in_data_);
    }
    array_copies_.clear();
}

PF_Err Instance::add_keyframe(int index, A_long time, A_u_long time_scale, const PF_ParamDef& key) {
    // Rejects index 0, out-of-range indices and a zero time scale before the division below.
    if (index <= 0 || static_cast<size_t>(index) >= slots_.size() || time_scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_ParamDef& def = host_.definitions_[static_cast<size_t>(index)];
    // Parameters that cannot vary over time are refused, and so is arbitrary data, which needs
    // handles and goes through `add_arb_keyframe`.
    if ((def.flags & PF_ParamFlag_CANNOT_TIME_VARY) || def.param_type == PF_Param_ARBITRARY_DATA)
        return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[static_cast<size_t>(index)];
    // Time in seconds, e.g. time 45 at scale 30 is 1.5 s; keys are kept sorted by this value.
    const double seconds = static_cast<double>(time) / time_scale;
    Key k{seconds, key};
    // The key's type is forced to the definition's, so `value_at` and `interpolate_value` switch
    // on the right union member whatever the caller passed.
    k.def.param_type = def.param_type;
    // First key at or after the new time: an equal time replaces that key and a later one gets the
    // new key inserted before it, keeping the list ascending with no duplicate times.
    auto at = std::find_if(slot.keys.begin(), slot.keys.end(), [&](const Key& x) { return x.seconds >= seconds; });
    if (at != slot.keys.end() && at->seconds == seconds) {
        *at = k;
    } else {
        slot.keys.insert(at, k);
    }
    return PF_Err_NONE;
}

PF_Err Instance::add_arb_keyframe(int index, A_long time, A_u_long time_scale, const std::vector<uint8_t>& bytes) {
    if (index <= 0 || static_cast<size_t>(index) >= slots_.size() || time_scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_ParamDef& def = host_.definitions_[static_cast<size_t>(index)];
    if ((def.flags & PF_ParamFlag_CANNOT_TIME_VARY) || def.param_type != PF_Param_ARBITRARY_DATA)
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_Handle fresh = nullptr;
    // The effect's unflatten runs before the lock is taken.
    if (PF_Err err = unflatten(index, bytes, fresh)) return err;

    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[static_cast<size_t>(index)];
    const double seconds = static_cast<double>(time) / time_scale;
    // The key starts as a copy of the slot's value so that the arbitrary id and other fields
    // match, then takes the fresh handle.
    Key k{seconds, slot.value};
    k.def.u.arb_d.value = fresh;
    auto at = std::find_if(slot.keys.begin(), slot.keys.end(), [&](const Key& x) { return x.seconds >= seconds; });
    if (at != slot.keys.end() && at->seconds == seconds) {
        // A key replaced at the same time gives up its old handle here; otherwise it would never
        // be disposed of.
        host_.dispose_arb(index, at->def.u.arb_d.value, in_data_);
        *at = k;
    } else {
        slot.keys.insert(at, k);
    }
    return PF_Err_NONE;
}

void Instance::clear_keyframes(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_.at(static_cast<size_t>(index));
    // Only arbitrary keys own handles that need disposing of; other key values are plain data.
    if (slot.value.param_type == PF_Param_ARBITRARY_DATA)
        for (Key& k : slot.keys) host_.dispose_arb(index, k.def.u.arb_d.value, in_data_);
    slot.keys.clear();
}

// Caller must hold `mutex_` and pass a valid index. If `*owns_handle` comes back true, `out` holds
// a new arbitrary handle the caller must dispose of.
PF_Err Instance::value_at(int index, double seconds, PF_ParamDef* out, bool* owns_handle) {
    const Slot& slot = slots_[static_cast<size_t>(index)];
    *owns_handle = false;
    if (slot.keys.empty()) {
        *out = slot.value;
        return PF_Err_NONE;
    }
    const std::vector<Key>& keys = slot.keys;
    // Before the first key or after the last, the nearest key's value is held rather than
    // extrapolated.
    if (seconds <= keys.front().seconds) {
        *out = keys.front().def;
        return PF_Err_NONE;
    }
    if (seconds >= keys.back().seconds) {
        *out = keys.back().def;
        return PF_Err_NONE;
    }
    // Here first < seconds < last, so the scan always stops before the last key. Keys at 1 s and 3
    // s read at 2 s give i = 0 and u = 0.5.
    size_t i = 0;
    while (keys[i + 1].seconds <= seconds) ++i;
    const Key& left = keys[i];
    const Key& right = keys[i + 1];
    const double u = (seconds - left.seconds) / (right.seconds - left.seconds);
    *out = left.def;
    const PF_ParamDef& def = host_.definitions_[static_cast<size_t>(index)];
    // Parameters flagged as non-interpolating step: the left key's value holds until the next key.
    if (def.flags & PF_ParamFlag_CANNOT_INTERP) return PF_Err_NONE;
    if (def.param_type != PF_Param_ARBITRARY_DATA) {
        interpolate_value(*out, left.def, right.def, u);
        return PF_Err_NONE;
    }
    // Only the effect knows what lies between two of its values.
    PF_Handle between = nullptr;
    PF_ArbParamsExtra extra{};
    extra.which_function = PF_Arbitrary_INTERP_FUNC;
    extra.u.interp_func_params.left_arbH = left.def.u.arb_d.value;
    extra.u.interp_func_params.right_arbH = right.def.u.arb_d.value;
    extra.u.interp_func_params.tF = u;
    extra.u.interp_func_params.interpPH = &between;
    const PF_Err err = host_.arbitrary(index, extra);
    // A handle the effect produced is kept even when it also returned an error, so the caller can
    // still dispose of it.
    if (between) {
        out->u.arb_d.value = between;
        *owns_handle = true;
    }
    return err;
}

PF_Err Instance::checkout(int index, A_long time, A_long time_step, A_u_long time_scale, PF_ParamDef* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every call counts, and is recorded below, even when it fails, so each checkout must be
    // matched by a checkin for `outstanding_checkouts` to return to zero.
    ++outstanding_;
    PF_Err err = PF_Err_NONE;
    if (!out || time_scale == 0) {
        err = PF_Err_BAD_CALLBACK_PARAM;
    } else if (index < 0 || static_cast<size_t>(index) >= slots_.size()) {
        err = PF_Err_INVALID_INDEX;
    } else if (slots_[static_cast<size_t>(index)].fail) {
        err = slots_[static_cast<size_t>(index)].fail;
    } else {
        bool owns = false;
        err = value_at(index, static_cast<double>(time) / time_scale, out, &owns);
        // Interpolated arbitrary handles are tracked so that `checkin` can dispose of them; key
        // and slot handles passed out directly are not tracked and stay owned by the slot.
        if (owns) checkout_handles_.push_back(out->u.arb_d.value);
        // Checked-out values always report no changes.
        out->uu.change_flags = PF_ChangeFlag_NONE;
    }
    checkouts_.push({index, time, time_step, time_scale, err});
    return err;
}

PF_Err Instance::checkin(PF_ParamDef* def) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count drops on every call, including one with a null def.
    --outstanding_;
    if (!def) return PF_Err_BAD_CALLBACK_PARAM;
    if (def->param_type == PF_Param_ARBITRARY_DATA && def->u.arb_d.value) {
        // Only handles made for a checkout are disposed of; a handle that belongs to a slot or key
        // is left alone.
        auto it = std::find(checkout_handles_.begin(), checkout_handles_.end(), def->u.arb_d.value);
        if (it != checkout_handles_.end()) {
            checkout_handles_.erase(it);
            // The index is needed only for the disk id; find the definition of this id.
            for (size_t i = 1; i < host_.definitions_.size(); ++i) {
                if (host_.definitions_[i].param_type == PF_Param_ARBITRARY_DATA &&
                    host_.definitions_[i].u.arb_d.id == def->u.arb_d.id) {
                    host_.dispose_arb(static_cast<int>(i), def->u.arb_d.value, in_data_);
                    break;
                }
            }
            // Cleared so the effect's def no longer refers to the disposed handle.
            def->u.arb_d.value = nullptr;
        }
    }
    return PF_Err_NONE;
}

void Instance::fail_checkouts(int index, PF_Err err) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stays in force until called again with `PF_Err_NONE`; index 0 is allowed here.
    slots_.at(static_cast<size_t>(index)).fail = err;
}

// Rebuilds the array at the instance's current time. Pointers from an earlier call stay valid only
// until the next call, because `array_values_` is reassigned. The caller must pass the result to
// `take_changes` after the command.
PF_ParamDef** Instance::param_array() {
    std::lock_guard<std::mutex> lock(mutex_);
    release_array_copies();
    // A zero time scale evaluates at 0 s instead of dividing by zero.
    const double seconds = in_data_.time_scale ? static_cast<double>(in_data_.current_time) / in_data_.time_scale : 0;
    array_values_.assign(slots_.size(), PF_ParamDef{});
    array_.assign(slots_.size(), nullptr);
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        // Plain values without keys, and arbitrary values with or without keys, come from the
        // slot; only keyed non-arbitrary values are interpolated.
        if (slot.value.param_type == PF_Param_ARBITRARY_DATA || slot.keys.empty()) {
            array_values_[i] = slot.value;
            // Arbitrary data with keyframes: a copy of the latest key at or before now, so
            // that the effect may dispose of it when it replaces the value.
            const Key* at = nullptr;
            for (const Key& k : slot.keys)
                if (k.seconds <= seconds || &k == &slot.keys.front()) at = &k;
            if (at) {
                array_values_[i] = at->def;
                PF_Handle copy = nullptr;
                // A failed copy is not reported; the array entry then holds a null handle and
                // nothing is recorded for release.
                copy_arb(static_cast<int>(i), at->def.u.arb_d.value, &copy);
                array_values_[i].u.arb_d.value = copy;
                if (copy) array_copies_.emplace_back(i, copy);
            }
        } else {
            bool owns = false;
            // Keyed non-arbitrary slots are interpolated at now; non-arbitrary values never
            // produce an owned handle, so `owns` is ignored.
            value_at(static_cast<int>(i), seconds, &array_values_[i], &owns);
        }
        array_values_[i].uu.change_flags = PF_ChangeFlag_NONE;
        array_[i] = &array_values_[i];
    }
    return array_.data();
}

void Instance::take_changes(PF_ParamDef** array) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the array from the latest `param_array` is accepted; any other pointer leaves the slots
    // untouched.
    if (!array || array != array_.data()) return;
    const double now = in_data_.time_scale ? static_cast<double>(in_data_.current_time) / in_data_.time_scale : 0;
    // Slot 0, the input layer, is never taken back.
    for (size_t i = 1; i < slots_.size(); ++i) {
        const PF_ParamDef& changed = array_values_[i];
        if (!(changed.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE)) continue;
        Slot& slot = slots_[i];
        if (slot.value.param_type == PF_Param_ARBITRARY_DATA && !slot.keys.empty()) {
            // A keyframed value changed by the user becomes the key at the current time.
            auto at = std::find_if(slot.keys.begin(), slot.keys.end(), [&](const Key& k) { return k.seconds >= now; });
            // An existing key at exactly now gives up its handle for the effect's new one;
            // otherwise a new key is inserted in time order.
            if (at != slot.keys.end() && at->seconds == now) {
                host_.dispose_arb(static_cast<int>(i), at->def.u.arb_d.value, in_data_);
                at->def.u.arb_d.value = changed.u.arb_d.value;
            } else {
                Key k{now, slot.value};
                k.def.u.arb_d.value = changed.u.arb_d.value;
                slot.keys.insert(at, k);
            }
            continue;
        }
        // The whole union and the flags are copied, so a changed arbitrary value without keys
        // adopts the effect's new handle.
        slot.value.u = changed.u;
        slot.value.flags = changed.flags;
        slot.value.uu.change_flags = PF_ChangeFlag_NONE;
    }
    // Releases only copies whose value was not changed; changed ones now live in a key or the
    // slot.
    release_array_copies();
}

void Instance::apply_ui_update(int index, const PF_ParamDef& def) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Index 0 and out-of-range indices are ignored silently, since this arrives from the UI suite
    // callback.
    if (index <= 0 || static_cast<size_t>(index) >= slots_.size()) return;
    // The UI flags (disabled) and the parameter flags (the collapsed twirly) are what a
    // re-sent definition changes in the panel.
    slots_[static_cast<size_t>(index)].value.ui_flags = def.ui_flags;
    slots_[static_cast<size_t>(index)].value.flags = def.flags;
}

Effect& Instance::place_on(Comp& comp, Layer& layer) {
    // The comp records this instance's `ref_`, and the instance serves both the parameter streams
    // and the keyframes of the placed effect.
    Effect& effect = comp.add_effect(layer, &ref_);
    effect.param_streams = this;
    effect.param_keys = this;
    return effect;
}

void Instance::apply_layer_defaults(const Layer& layer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Scales a percentage by a size, keeping the input's units: a default of 50 with width 1920
    // gives 960.
    const auto of_size = [](PF_Fixed percent, A_long size) {
        return static_cast<PF_Fixed>(std::round(percent / 100.0 * size));
    };
    for (size_t i = 1; i < slots_.size(); ++i) {
        PF_ParamDef& value = slots_[i].value;
        if (value.param_type == PF_Param_PATH) {
            // The path default is a 1-based mask number on the layer; 0 or a number past the
            // layer's mask count gives path id 0.
            const A_long n = value.u.path_d.dephault;
            const bool present = n >= 1 && static_cast<size_t>(n) <= layer.masks.size();
            value.u.path_d.path_id = present ? layer.masks[static_cast<size_t>(n) - 1].id : 0;
        } else if (value.param_type == PF_Param_POINT) {
            // Point defaults are percentages of the instance's width and height, turned into
            // absolute positions here.
            value.u.td.x_value = of_size(value.u.td.x_dephault, in_data_.width);
            value.u.td.y_value = of_size(value.u.td.y_dephault, in_data_.height);
        }
    }
}

// Takes the lock through `param_hidden`, so out-of-range indices report not hidden.
bool Instance::hidden(int index) const { return param_hidden(index); }

bool Instance::disabled(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Precondition: a valid index, since `at` throws otherwise.
    return (slots_.at(static_cast<size_t>(index)).value.ui_flags & PF_PUI_DISABLED) != 0;
}

bool Instance::param_hidden(A_long index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index > 0 && static_cast<size_t>(index) < slots_.size() && slots_[static_cast<size_t>(index)].hidden;
}

A_Err Instance::set_param_hidden(A_long index, bool hidden) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index <= 0 || static_cast<size_t>(index) >= slots_.size()) return PF_Err_INVALID_INDEX;
    slots_[static_cast<size_t>(index)].hidden = hidden;
    return PF_Err_NONE;
}

bool Instance::param_is_layer(A_long index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index > 0 && static_cast<size_t>(index) < slots_.size() &&
           slots_[static_cast<size_t>(index)].value.param_type == PF_Param_LAYER;
}

// A stream value becomes the parameter's value as the host converts it: numbers to the
// parameter's own units. Layer parameters keep their layer in the comp's effect record.
A_Err Instance::set_param_stream_value(A_long index, const AEGP_StreamVal2& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index <= 0 || static_cast<size_t>(index) >= slots_.size()) return PF_Err_INVALID_INDEX;
    Slot& slot = slots_[static_cast<size_t>(index)];
    // Keyed parameters are refused, since a single stream value cannot stand for a value that
    // changes over time.
    if (!slot.keys.empty()) return PF_Err_BAD_CALLBACK_PARAM;
    const double v = value.one_d;
    // Fixed values are scaled by 65536 and clamped to the 32-bit range: 1.5 becomes 98304 and 1e10
    // becomes 2147483647.
    const auto fixed = [](double x) { return static_cast<PF_Fixed>(std::clamp(std::round(x * 65536.0), -2147483648.0, 2147483647.0)); };
    const auto whole = [](double x) { return static_cast<A_long>(std::clamp(std::round(x), -2147483648.0, 2147483647.0)); };
    PF_ParamDefUnion& u = slot.value.u;
    switch (slot.value.param_type) {
        // Any non-zero stream value checks the box.
        case PF_Param_CHECKBOX: u.bd.value = v != 0.0; return PF_Err_NONE;
        case PF_Param_SLIDER: u.sd.value = whole(v); return PF_Err_NONE;
        case PF_Param_POPUP: u.pd.value = whole(v); return PF_Err_NONE;
        case PF_Param_FLOAT_SLIDER: u.fs_d.value = v; return PF_Err_NONE;
        case PF_Param_FIX_SLIDER: u.fd.value = fixed(v); return PF_Err_NONE;
        case PF_Param_ANGLE: u.ad.value = fixed(v); return PF_Err_NONE;
        // Accepted without change, since the layer lives in the comp's effect record.
        case PF_Param_LAYER: return PF_Err_NONE;
        default: return PF_Err_BAD_CALLBACK_PARAM;
    }
}

std::vector<CheckoutRecord> Instance::checkouts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return checkouts_.list();
}

int Instance::outstanding_checkouts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outstanding_;
}

// Takes no lock. It runs after sequence setdown and before the instance is erased, and leaves
// every arbitrary slot and key without a handle.
void Instance::dispose_values() {
    release_array_copies();
    for (size_t i = 1; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (slot.value.param_type != PF_Param_ARBITRARY_DATA) continue;
        for (Key& k : slot.keys) host_.dispose_arb(static_cast<int>(i), k.def.u.arb_d.value, in_data_);
        slot.keys.clear();
        if (slot.value.u.arb_d.value) host_.dispose_arb(static_cast<int>(i), slot.value.u.arb_d.value, in_data_);
        slot.value.u.arb_d.value = nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// EffectHost

EffectHost::EffectHost(const std::string& module_path) : module_(module_path), ref_{this, nullptr} {
    // The handle suite is installed into `utils_` before any in data is prepared, since every in
    // data points at `utils_`.
    Handles::instance().install(utils_);
    install_world_utils(utils_);
    register_ansi_suite();
    register_iterate_suite();
    register_param_suites();
    register_ui_suites();
    // UI-suite updates find their instance through effect_ref; the host's own ref has no instance,
    // so updates sent during global commands are dropped.
    set_param_ui_applier([](void* effect_ref, PF_ParamIndex index, const PF_ParamDef& def) {
        auto* ref = static_cast<EffectRef*>(effect_ref);
        if (ref && ref->instance) ref->instance->apply_ui_update(index, def);
    });
    // The host's `ref_` has a null instance, so checkout and checkin through global in data return
    // `PF_Err_BAD_CALLBACK_PARAM`.
    prepare_in_data(global_in_, &ref_);
    PF_ParamDef input{};
    input.param_type = PF_Param_LAYER;
    // Placeholder for the input layer, making effect parameters start at index 1.
    definitions_.push_back(input);
}

EffectHost::~EffectHost() {
    while (!instances_.empty()) destroy_instance(*instances_.back());
    // Teardown also runs when parameters were added without global setup, so arbitrary defaults
    // are still disposed of.
    if (global_set_up_ || definitions_.size() > 1) teardown();
}

void EffectHost::prepare_in_data(PF_InData& in_data, void* effect_ref) {
    in_data.inter.checkout_param = &EffectHost::checkout_param;
    in_data.inter.checkin_param = &EffectHost::checkin_param;
    in_data.inter.add_param = &EffectHost::add_param;
    in_data.inter.abort = &EffectHost::abort_callback;
    in_data.inter.progress = &EffectHost::progress;
    in_data.inter.register_ui = &EffectHost::register_ui;
    in_data.utils = &utils_;
    in_data.effect_ref = effect_ref;
    in_data.appl_id = kSimApplId;
    in_data.pica_basicP = Suites::instance().basic();
    in_data.time_step = 1;
    in_data.local_time_step = 1;
    // Default timeline: 30 units per second with a total of 300, i.e. 10 seconds, at 1920 by 1080.
    in_data.time_scale = 30;
    in_data.total_time = 300;
    in_data.width = 1920;
    in_data.height = 1080;
    in_data.extent_hint = {0, 0, 1920, 1080};
    in_data.downsample_x = in_data.downsample_y = {1, 1};
    in_data.pixel_aspect_ratio = {1, 1};
}

PF_Err EffectHost::register_effect() { return module_.register_effect(registration_); }

PF_Err EffectHost::global_setup() {
    const PF_Err err = send(PF_Cmd_GLOBAL_SETUP, nullptr);
    // Copied into the global in data so later commands see the global data the effect allocated;
    // the host counts as set up even if the command failed, so teardown still runs.
    global_in_.global_data = global_out_.global_data;
    global_set_up_ = true;
    return err;
}

PF_Err EffectHost::params_setup() {
    // Drops all but the input layer and any registered UI, so running params setup again does not
    // duplicate parameters.
    definitions_.resize(1);
    registered_ui_.clear();
    return send(PF_Cmd_PARAMS_SETUP, nullptr);
}

// Stops at the first failing step: registration, then global setup, then params setup.
PF_Err EffectHost::setup() {
    if (!loaded()) return PF_Err_INVALID_CALLBACK;
    if (PF_Err err = register_effect()) return err;
    if (PF_Err err = global_setup()) return err;
    return params_setup();
}

PF_Err EffectHost::teardown() {
    // Arbitrary defaults are disposed of with the global in data while the effect is still set up,
    // before the setdown command.
    for (size_t i = 1; i < definitions_.size(); ++i) {
        PF_ParamDef& def = definitions_[i];
        if (def.param_type == PF_Param_ARBITRARY_DATA && def.u.arb_d.dephault) {
            dispose_arb(static_cast<int>(i), def.u.arb_d.dephault, global_in_);
            def.u.arb_d.dephault = nullptr;
        }
    }
    const PF_Err err = send(PF_Cmd_GLOBAL_SETDOWN, nullptr);
    global_in_.global_data = global_out_.global_data = nullptr;
    global_set_up_ = false;
    return err;
}

// After `skip` successful `add_param` calls, the next `count` calls return `err` without adding;
// skip 2 and count 1 make the third call fail and the fourth succeed.
void EffectHost::fail_add_param(PF_Err err, int skip, int count) {
    add_param_error_ = err;
    add_param_skip_ = skip;
    add_param_count_ = count;
}

Instance& EffectHost::create_instance(PF_Err* err_out) {
    instances_.push_back(std::unique_ptr<Instance>(new Instance(*this)));
    Instance& fx = *instances_.back();
    // The instance starts from the global in data but with its own effect ref, so callbacks made
    // during its commands reach this instance.
    fx.in_data_ = global_in_;
    fx.in_data_.effect_ref = &fx.ref_;
    // Includes the input layer in the count.
    fx.in_data_.num_params = static_cast<A_long>(definitions_.size());
    fx.slots_.resize(definitions_.size());
    PF_Err err = PF_Err_NONE;
    for (size_t i = 0; i < definitions_.size(); ++i) {
        PF_ParamDef& value = fx.slots_[i].value;
        value = definitions_[i];
        value.uu.change_flags = PF_ChangeFlag_NONE;
        if (value.param_type != PF_Param_ARBITRARY_DATA) continue;
        // Each instance gets its own copy of the default, made by the effect.
        value.u.arb_d.value = nullptr;
        PF_ArbParamsExtra extra{};
        // Arbitrary slots copy the definition's default when there is one, and otherwise ask the
        // effect for a new value.
        if (value.u.arb_d.dephault) {
            extra.which_function = PF_Arbitrary_COPY_FUNC;
            extra.u.copy_func_params.src_arbH = value.u.arb_d.dephault;
            extra.u.copy_func_params.dst_arbPH = &value.u.arb_d.value;
        } else {
            extra.which_function = PF_Arbitrary_NEW_FUNC;
            extra.u.new_func_params.arbPH = &value.u.arb_d.value;
        }
        const PF_Err arb_err = arbitrary(static_cast<int>(i), extra);
        // The first error is kept, but the loop goes on and sequence setup is still sent; the
        // instance is always created and returned.
        if (!err) err = arb_err;
    }
    const PF_Err setup_err = send(PF_Cmd_SEQUENCE_SETUP, &fx);
    if (!err) err = setup_err;
    if (err_out) *err_out = err;
    return fx;
}

PF_Err EffectHost::destroy_instance(Instance& fx) {
    // Setdown goes first so the effect can still read its values; after the erase `fx` is
    // destroyed and must not be used.
    const PF_Err err = send(PF_Cmd_SEQUENCE_SETDOWN, &fx);
    fx.dispose_values();
    std::erase_if(instances_, [&](const std::unique_ptr<Instance>& p) { return p.get() == &fx; });
    return err;
}

PF_Err EffectHost::send(PF_Cmd cmd, Instance* instance, PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
    // Each call gets its own copies of the in and out data, as every render thread of a
    // host does; what the effect wrote into the out data is kept afterwards.
    PF_InData in;
    PF_OutData out;
    if (instance) {
        std::lock_guard<std::mutex> lock(instance->mutex_);
        in = instance->in_data_;
        out = instance->out_data_;
    } else {
        std::lock_guard<std::mutex> lock(global_mutex_);
        in = global_in_;
        out = global_out_;
    }
    // Called without any lock held, so callbacks from the effect such as checkout, which lock the
    // instance mutex, can run.
    const PF_Err err = module_.send(cmd, &in, &out, params, output, extra);
    if (instance) {
        std::lock_guard<std::mutex> lock(instance->mutex_);
        instance->out_data_ = out;
        // After sequence setup the instance adopts the sequence data the effect returned; after
        // setdown it keeps what the effect left in the in data.
        if (cmd == PF_Cmd_SEQUENCE_SETUP) instance->in_data_.sequence_data = out.sequence_data;
        if (cmd == PF_Cmd_SEQUENCE_SETDOWN) instance->in_data_.sequence_data = in.sequence_data;
    } else {
        std::lock_guard<std::mutex> lock(global_mutex_);
        global_out_ = out;
    }
    return err;
}

PF_Err EffectHost::update_params_ui(Instance& instance) {
    // The array must be taken back after the command, whatever its result, so that changes are
    // stored and copies are released.
    PF_ParamDef** params = instance.param_array();
    const PF_Err err = send(PF_Cmd_UPDATE_PARAMS_UI, &instance, params);
    instance.take_changes(params);
    return err;
}

PF_Err EffectHost::user_changed_param(Instance& instance, int index) {
    {
        // Each change starts with no message and no request to the panel.
        std::lock_guard<std::mutex> lock(instance.mutex_);
        // Cleared before the command so that flags and a message from an earlier command are not
        // mistaken for this change's.
        instance.out_data_.out_flags = 0;
        instance.out_data_.return_msg[0] = '\0';
    }
    PF_ParamDef** params = instance.param_array();
    PF_UserChangedParamExtra extra{index};
    const PF_Err err = send(PF_Cmd_USER_CHANGED_PARAM, &instance, params, nullptr, &extra);
    instance.take_changes(params);
    if (err) return err;
    // A follow-up UI update is sent only when the global out data's flags carry
    // `PF_OutFlag_SEND_UPDATE_PARAMS_UI`.
    if (!(global_out_.out_flags & PF_OutFlag_SEND_UPDATE_PARAMS_UI)) return PF_Err_NONE;
    return update_params_ui(instance);
}

PF_Err EffectHost::arbitrary(int index, PF_ArbParamsExtra& extra) {
    // Only arbitrary-data definitions at index 1 or above have a callback; every other index fails
    // before the effect is called.
    if (index <= 0 || static_cast<size_t>(index) >= definitions_.size() ||
        definitions_[static_cast<size_t>(index)].param_type != PF_Param_ARBITRARY_DATA)
        return PF_Err_BAD_CALLBACK_PARAM;
    const PF_ArbitraryDef& def = definitions_[static_cast<size_t>(index)].u.arb_d;
    extra.id = def.id;
    // Every function's arguments begin with the refcon.
    extra.u.new_func_params.refcon = def.refconPV;
    PF_InData in;
    PF_OutData out;
    {
        std::lock_guard<std::mutex> lock(global_mutex_);
        in = global_in_;
        out = global_out_;
    }
    // Runs on copies of the global in and out data; anything the effect writes into them is
    // discarded.
    return module_.send(PF_Cmd_ARBITRARY_CALLBACK, &in, &out, nullptr, nullptr, &extra);
}

PF_Err EffectHost::dispose_arb(int index, PF_Handle handle, PF_InData& /*in_data*/) {
    // A null handle is a no-op, so callers can dispose of empty slots without checking.
    if (!handle) return PF_Err_NONE;
    PF_ArbParamsExtra extra{};
    extra.which_function = PF_Arbitrary_DISPOSE_FUNC;
    extra.u.dispose_func_params.arbH = handle;
    return arbitrary(index, extra);
}

// Counts what is still open after the effect's work, for leak checks: live and locked handles,
// outstanding suites, unreturned checkouts summed over all instances, and handle faults.
EffectHost::Leftovers EffectHost::leftovers() const {
    Leftovers l;
    l.live_handles = Handles::instance().live();
    l.locked_handles = Handles::instance().locked();
    l.suites_outstanding = Suites::instance().outstanding();
    for (const auto& fx : instances_) l.checkouts_outstanding += fx->outstanding_checkouts();
    l.handle_faults = Handles::instance().faults();
    return l;
}

PF_Err EffectHost::checkout_param(void* effect_ref, A_long index, A_long what_time, A_long time_step,
                                  A_u_long time_scale, PF_ParamDef* param) {
    EffectRef* ref = ref_of(effect_ref);
    // Checkouts need an instance; during global commands the ref has none.
    if (!ref || !ref->instance) return PF_Err_BAD_CALLBACK_PARAM;
    return ref->instance->checkout(index, what_time, time_step, time_scale, param);
}

PF_Err EffectHost::checkin_param(void* effect_ref, PF_ParamDef* param) {
    EffectRef* ref = ref_of(effect_ref);
    if (!ref || !ref->instance) return PF_Err_BAD_CALLBACK_PARAM;
    return ref->instance->checkin(param);
}

PF_Err EffectHost::add_param(void* effect_ref, A_long index, PF_ParamDef* def) {
    EffectRef* ref = ref_of(effect_ref);
    if (!ref || !def) return PF_Err_BAD_CALLBACK_PARAM;
    EffectHost& host = *ref->host;
    // An index of -1 appends, and any other index must be exactly the next one; anything else is
    // refused before the injected failures are counted.
    if (index != -1 && static_cast<size_t>(index) != host.definitions_.size()) return PF_Err_INVALID_INDEX;
    if (host.add_param_count_ > 0) {
        if (host.add_param_skip_ > 0) {
            --host.add_param_skip_;
        } else {
            --host.add_param_count_;
            return host.add_param_error_;
        }
    }
    host.definitions_.push_back(*def);
    return PF_Err_NONE;
}

// The simulated user never aborts a command.
PF_Err EffectHost::abort_callback(void* /*effect_ref*/) { return PF_Err_NONE; }

PF_Err EffectHost::progress(void* /*effect_ref*/, A_long /*current*/, A_long /*total*/) { return PF_Err_NONE; }

PF_Err EffectHost::register_ui(void* effect_ref, PF_CustomUIInfo* info) {
    EffectRef* ref = ref_of(effect_ref);
    if (!ref || !info) return PF_Err_BAD_CALLBACK_PARAM;
    // The info is recorded even when a configured error is returned.
    ref->host->registered_ui_.push_back(*info);
    return ref->host->register_ui_error_;
}

}  // namespace sim
