// The simulated host's user-interface services: the application's interface colours and
// its colour picker, parameter UI updates, undo groups and scripts. Everything the effect
// asks is recorded; what the host answers is set by the test beforehand.
//
//     sim::Ui& ui = sim::Ui::instance();
//     ui.reset();                                 // default colours, empty logs and queues
//     ui.set_app_color(2, {65535, 65535, 65535}); // the text colour
//     ui.answer_picker(PF_Err_NONE, {1, 0.5f, 0.25f, 0});
//     ui.queue_prompt_answer("Key");              // the next prompt returns "Key"
//     ui.queue_prompt_answer("null");             // ... and the one after is cancelled
//     ... send events ...
//     ui.undo_log();     // {"begin Set Gradient Position", "end"}
//     ui.undo_faults();  // groups ended without a begin, begun twice, or left open
//     ui.scripts();      // every script text run
//
// The services are registered with the suite registry by register_ui_suites() (done by
// sim::EffectHost); each can be withheld there like any other suite.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host_app.h"
#include "host_params.h"

namespace sim {

// One PF_UpdateParamUI call: the effect reference it came with, the index and the
// definition sent.
struct ParamUiUpdate {
    void* effect_ref;
    PF_ParamIndex index;
    PF_ParamDef def;
};

// Carries an update the effect sent into the host's own record of the instance behind
// `effect_ref` (its parameters' flags). The effect host installs it; without one an update
// is only recorded.
using ParamUiApplier = void (*)(void* effect_ref, PF_ParamIndex index, const PF_ParamDef& def);
void set_param_ui_applier(ParamUiApplier applier);

struct PickerCall {
    std::string title;
    PF_PixelFloat sample;
    bool working_space_to_monitor;
};

class Ui {
public:
    static Ui& instance();

    void reset();

    // Interface colours by type; a type never set answers black. fail_app_colors makes
    // every colour query fail with `err` (0 to stop).
    void set_app_color(PF_App_ColorType type, PF_App_Color color);
    void set_bg_color(PF_App_Color color);
    void fail_app_colors(PF_Err err);
    PF_App_Color app_color(PF_App_ColorType type) const;
    PF_App_Color bg_color() const;

    // What the colour picker answers: its result code and, for 0, the colour picked.
    void answer_picker(PF_Err err, PF_PixelFloat picked);
    std::vector<PickerCall> picker_calls() const;

    // UI updates, in order. Each also becomes the instance's UI flags for that index.
    std::vector<ParamUiUpdate> param_ui_updates() const;
    void fail_param_ui_updates(PF_Err err);

    // Undo groups as "begin NAME" and "end" lines, and what was wrong with their pairing:
    // an end without a begin, a begin inside an open group, a group still open.
    std::vector<std::string> undo_log() const;
    std::vector<std::string> undo_faults() const;
    int open_undo_groups() const;

    // Scripts run. A script that calls prompt( takes the next queued answer ("null": the
    // user cancelled; an empty queue also answers "null"); others give no result.
    void queue_prompt_answer(const std::string& answer);
    // The next script fails with `err` and this error text instead of running.
    void fail_next_script(PF_Err err, const std::string& error_text);
    std::vector<std::string> scripts() const;
    // The scripts that show an alert, in order.
    std::vector<std::string> alerts() const;

private:
    Ui();
    friend struct UiSuites;

    mutable std::mutex mutex_;
    std::map<PF_App_ColorType, PF_App_Color> colors_;
    PF_App_Color bg_{};
    PF_Err color_error_ = PF_Err_NONE;
    PF_Err picker_error_ = PF_Interrupt_CANCEL;
    PF_PixelFloat picked_{};
    std::vector<PickerCall> picker_calls_;
    std::vector<ParamUiUpdate> updates_;
    PF_Err update_error_ = PF_Err_NONE;
    std::vector<std::string> undo_log_;
    std::vector<std::string> undo_faults_;
    int open_groups_ = 0;
    std::deque<std::string> prompt_answers_;
    PF_Err script_error_ = PF_Err_NONE;
    std::string script_error_text_;
    std::vector<std::string> scripts_;
};

// Registers the app, parameter-utilities and utility suites (idempotent).
void register_ui_suites();

}  // namespace sim
