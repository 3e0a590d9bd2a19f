// The simulated host driving one loaded effect: it registers the module, runs global and
// parameter setup, keeps the parameter definitions the effect declared, makes effect
// instances (sequence setup) that each hold their own values and keyframes, answers the
// effect's parameter checkouts at any time, and tears everything down again.
//
// Typical use:
//     sim::EffectHost host(ZARNIC_PLUGIN_PATH);
//     host.setup();                               // register, global and parameter setup
//     sim::Instance& fx = host.create_instance(); // sequence setup, values = defaults
//     fx.value(33).u.pd.value = 3;                // set a parameter by index
//     fx.add_keyframe(16, 0, 30, with_float(fx.value(16), 10.0));
//     fx.set_time(15, 1, 30);
//     host.send(PF_Cmd_SMART_PRE_RENDER, &fx, nullptr, nullptr, &extra);
//     host.destroy_instance(fx);                  // sequence setdown, values disposed of
//     host.teardown();                            // global setdown
//     host.leftovers();                           // what the effect left behind
//
// Arbitrary-data values are host handles made and read only through the effect's own
// callbacks (new, copy, unflatten, interpolate, dispose); keyframes of such values are
// interpolated by the effect's interpolate callback at checkout. The handle suite and the
// suite registry are the process-wide ones of sim_handles.hpp and sim_suites.hpp: any
// suite can be withheld there to reach the effect's missing-suite paths.
//
// Thread safety: checkout, check-in and send may be called from several threads at once
// (as a host's render threads do); setup, instance creation and teardown may not.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host_arb.h"
#include "host_effect.h"
#include "host_params.h"
#include "sim_comp.hpp"
#include "sim_host.hpp"

namespace sim {

class EffectHost;
class Instance;

// What the effect's in data carries as its effect reference.
struct EffectRef {
    EffectHost* host;
    Instance* instance;  // null for the commands sent before any instance exists
};

// One checkout the effect asked for, as the host answered it.
struct CheckoutRecord {
    A_long index;
    A_long time;
    A_long time_step;
    A_u_long time_scale;
    PF_Err result;
};
// Checkouts kept on record: a frame checks out each of its parameters once in each render
// command, and the trims once more for every path.
inline constexpr size_t kKeptCheckouts = 4096;

// One effect instance on a layer: its in and out data, its sequence data, the value of
// every parameter and the state the panel shows of each (hidden, disabled). Placed in a
// comp with place_on, its effect streams reach its parameters (their hidden flags and
// values) and its arbitrary-data keyframes are those streams' keys.
class Instance : public EffectParamKeys, public EffectParamStreams {
public:
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    PF_InData& in_data() { return in_data_; }
    PF_OutData& out_data() { return out_data_; }

    // The time the next commands are sent at, in the host's units (value / scale seconds).
    void set_time(A_long time, A_long time_step, A_u_long time_scale);

    // The parameter's value when it has no keyframes: a copy of its definition whose value
    // block a test or a driver writes. Index 0 is the input layer. Arbitrary-data values are
    // handles; replace them with set_arb_bytes, not by writing the handle.
    PF_ParamDef& value(int index);

    // Replaces an arbitrary-data value with one unflattened from these bytes by the effect
    // (as a project file would restore it). The old value is disposed of.
    PF_Err set_arb_bytes(int index, const std::vector<uint8_t>& bytes);
    // The bytes of the arbitrary-data value (no keyframes), read by the host.
    std::vector<uint8_t> arb_bytes(int index) const;

    // Adds (or replaces, at the same time) a keyframe. The definition's value block is the
    // key's value. Refused with PF_Err_BAD_CALLBACK_PARAM for parameters that cannot vary
    // over time, for index 0 and for arbitrary-data parameters (use add_arb_keyframe).
    PF_Err add_keyframe(int index, A_long time, A_u_long time_scale, const PF_ParamDef& key);
    // A keyframe of an arbitrary-data parameter, unflattened from bytes by the effect.
    PF_Err add_arb_keyframe(int index, A_long time, A_u_long time_scale, const std::vector<uint8_t>& bytes);
    void clear_keyframes(int index);

    // The value at a time, as checkout gives it. Check the definition in again.
    PF_Err checkout(int index, A_long time, A_long time_step, A_u_long time_scale, PF_ParamDef* out);
    PF_Err checkin(PF_ParamDef* def);
    // Makes the checkouts of one parameter fail with `err` (0 to stop).
    void fail_checkouts(int index, PF_Err err);

    // The parameter array handed in with UI commands: every value at the current time
    // (arbitrary-data parameters with keyframes hold a copy of their nearest earlier key,
    // which the array owns until take_changes or the next array).
    PF_ParamDef** param_array();

    // Takes the values that a UI command marked changed in an array of param_array()
    // into the instance, as the host does after the command: value blocks, parameter
    // flags and arbitrary-data handles (the effect disposed of the old handle itself). A
    // changed arbitrary-data parameter with keyframes gets the value as its key at the
    // current time (replaced there, or added).
    void take_changes(PF_ParamDef** array);

    // The keys of an arbitrary-data parameter in time order, as stored bytes.
    std::vector<std::vector<uint8_t>> arb_key_bytes(int index) const;

    // EffectParamKeys: the effect streams' view of the arbitrary-data keys.
    bool is_arbitrary(A_long index) const override;
    A_long num_keys(A_long index) const override;
    A_Err copy_key(A_long index, A_long key, PF_Handle* out) override;
    A_Err set_key(A_long index, A_long key, PF_Handle value) override;
    void dispose_value(A_long index, PF_Handle value) override;

    // A parameter UI update: the definition's UI and parameter flags become the instance's.
    void apply_ui_update(int index, const PF_ParamDef& def);

    // Puts the instance on a layer of the comp (the UI commands ask the comp suites for
    // its effect and layer); its parameters' streams then reach the instance.
    Effect& place_on(Comp& comp, Layer& layer);
    // What a host gives the parameters whose defaults depend on the layer when it applies
    // the effect to one: a mask parameter the id of the mask its default counts to (1: the
    // layer's first mask), or none on a layer with fewer masks; a point the position its
    // default gives in percent of the layer's size, which is the in data's width and height.
    void apply_layer_defaults(const Layer& layer);
    // What the panel shows of a parameter: hidden by its stream's flag, disabled by the UI
    // flags of the last update.
    bool hidden(int index) const;
    bool disabled(int index) const;

    // EffectParamStreams.
    bool param_hidden(A_long index) const override;
    A_Err set_param_hidden(A_long index, bool hidden) override;
    A_Err set_param_stream_value(A_long index, const AEGP_StreamVal2& value) override;
    bool param_is_layer(A_long index) const override;

    // The latest checkouts (at most kKeptCheckouts), oldest first.
    std::vector<CheckoutRecord> checkouts() const;
    // Checkouts not yet checked in.
    int outstanding_checkouts() const;

private:
    PF_Err unflatten(int index, const std::vector<uint8_t>& bytes, PF_Handle& fresh);
    friend class EffectHost;
    struct Key {
        double seconds;
        PF_ParamDef def;
    };
    struct Slot {
        PF_ParamDef value{};
        std::vector<Key> keys;  // sorted by time
        PF_Err fail = PF_Err_NONE;
        bool hidden = false;  // the stream's hidden flag
    };

    explicit Instance(EffectHost& host);
    PF_Err value_at(int index, double seconds, PF_ParamDef* out, bool* owns_handle);
    void dispose_values();
    PF_Err copy_arb(int index, PF_Handle from, PF_Handle* to);
    std::vector<uint8_t> bytes_of(PF_Handle h) const;
    // Disposes of the copies the last array made that the effect did not replace.
    void release_array_copies();

    EffectHost& host_;
    EffectRef ref_;
    PF_InData in_data_{};
    PF_OutData out_data_{};
    std::vector<Slot> slots_;
    std::vector<PF_ParamDef> array_values_;
    std::vector<PF_ParamDef*> array_;
    std::vector<std::pair<size_t, PF_Handle>> array_copies_;
    // Arbitrary-data values made for one checkout; disposed of when checked in.
    std::vector<PF_Handle> checkout_handles_;
    RecentRecords<CheckoutRecord, kKeptCheckouts> checkouts_;
    int outstanding_ = 0;
    mutable std::mutex mutex_;
};

class EffectHost {
public:
    // Loads the module; `error()` says why when `loaded()` is false.
    explicit EffectHost(const std::string& module_path);
    // Takes down whatever still stands (instances, global data) and unloads the module.
    ~EffectHost();
    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    bool loaded() const { return module_.loaded(); }
    const std::string& error() const { return module_.error(); }

    // PluginDataEntryFunction2; the registration is kept.
    PF_Err register_effect();
    // Global setup; the out data (version, flag words, global data) is kept.
    PF_Err global_setup();
    // Parameter setup; the definitions added are kept (index 0 is the input layer).
    PF_Err params_setup();
    // All three in order; stops at the first error.
    PF_Err setup();
    // Disposes of the arbitrary-data defaults and sends global setdown. Every instance must
    // be destroyed first (the destructor does that itself).
    PF_Err teardown();

    const Registration& registration() const { return registration_; }
    const PF_OutData& global_out_data() const { return global_out_; }
    PF_InData& global_in_data() { return global_in_; }
    const std::vector<PF_ParamDef>& definitions() const { return definitions_; }
    const std::vector<PF_CustomUIInfo>& registered_ui() const { return registered_ui_; }
    // Makes the next add_param calls fail: `count` of them after `skip` that succeed.
    void fail_add_param(PF_Err err, int skip = 0, int count = 1);
    void fail_register_ui(PF_Err err) { register_ui_error_ = err; }

    // Sequence setup of a new instance whose values are copies of the defaults. Its result
    // is in `err` when given; the instance exists either way (destroy it).
    Instance& create_instance(PF_Err* err = nullptr);
    // Sequence setdown, then every value of the instance is disposed of.
    PF_Err destroy_instance(Instance& instance);
    size_t instance_count() const { return instances_.size(); }

    // Any command, with the instance's in and out data (null: the effect's global ones).
    PF_Err send(PF_Cmd cmd, Instance* instance, PF_ParamDef* params[] = nullptr, PF_LayerDef* output = nullptr,
                void* extra = nullptr);
    // The user-interface commands as the host sends them, with the instance's parameter
    // array; whatever the effect marked changed is taken into the instance afterwards.
    // The update-parameters-UI command:
    PF_Err update_params_ui(Instance& instance);
    // The user-changed-parameter command for `index` (its out flags and message cleared
    // first), then (when it succeeded and the effect asked for UI updates at global setup)
    // the update-parameters-UI command.
    PF_Err user_changed_param(Instance& instance, int index);

    // One arbitrary-data callback for the parameter at `index`; the extra's id and the
    // arguments' refcon are filled in from the definition.
    PF_Err arbitrary(int index, PF_ArbParamsExtra& extra);

    // What the effect left behind: handles not disposed of or still locked, suites not
    // released, checkouts not checked in, and faults the handle store caught.
    struct Leftovers {
        size_t live_handles = 0;
        size_t locked_handles = 0;
        int suites_outstanding = 0;
        int checkouts_outstanding = 0;
        std::vector<std::string> handle_faults;
        bool clean() const {
            return live_handles == 0 && locked_handles == 0 && suites_outstanding == 0 &&
                   checkouts_outstanding == 0 && handle_faults.empty();
        }
    };
    Leftovers leftovers() const;

private:
    friend class Instance;
    static PF_Err checkout_param(void* effect_ref, A_long index, A_long what_time, A_long time_step,
                                 A_u_long time_scale, PF_ParamDef* param);
    static PF_Err checkin_param(void* effect_ref, PF_ParamDef* param);
    static PF_Err add_param(void* effect_ref, A_long index, PF_ParamDef* def);
    static PF_Err abort_callback(void* effect_ref);
    static PF_Err progress(void* effect_ref, A_long current, A_long total);
    static PF_Err register_ui(void* effect_ref, PF_CustomUIInfo* info);

    void prepare_in_data(PF_InData& in_data, void* effect_ref);
    PF_Err dispose_arb(int index, PF_Handle handle, PF_InData& in_data);

    Module module_;
    EffectRef ref_;
    Registration registration_;
    PF_UtilCallbacks utils_{};
    PF_InData global_in_{};
    PF_OutData global_out_{};
    std::vector<PF_ParamDef> definitions_;
    std::vector<PF_CustomUIInfo> registered_ui_;
    bool global_set_up_ = false;
    PF_Err add_param_error_ = PF_Err_NONE;
    int add_param_skip_ = 0, add_param_count_ = 0;
    PF_Err register_ui_error_ = PF_Err_NONE;
    std::vector<std::unique_ptr<Instance>> instances_;
    // Guards the global in and out data while commands run on several threads.
    std::mutex global_mutex_;
};

// A copy of a float slider's definition holding another value, for keyframes.
PF_ParamDef with_float(PF_ParamDef def, double value);

}  // namespace sim
