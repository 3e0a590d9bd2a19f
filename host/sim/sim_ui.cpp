/*
 * Backs the simulated host's app, parameter-utilities and utility suites with the Ui singleton.
 * Tests preset colours, picker answers, failure codes and prompt answers through Ui; the suite
 * functions in UiSuites read those settings and append each call to Ui's logs, which tests read
 * back as copies. One mutex guards all of Ui's state and every accessor and suite body takes it.
 * Because the singleton outlives each test, reset() restores the defaults and empties the logs
 * between tests.
 */
#include "sim_ui.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <set>

#include "host_param_utils.h"
#include "host_utility.h"
#include "sim_memory.hpp"
#include "sim_suites.hpp"

namespace sim {

namespace {

// Atomic so that a suite call on any thread can read the applier without taking the Ui mutex.
std::atomic<ParamUiApplier> param_ui_applier{nullptr};

// Interface colours of a dark panel, so that an image of the panel reads as the host's.
const std::map<PF_App_ColorType, PF_App_Color> kDefaultColors = {
    {PF_App_Color_PANEL_BACKGROUND, {0x2828, 0x2828, 0x2828}},
    {PF_App_Color_TEXT, {0xC8C8, 0xC8C8, 0xC8C8}},
    {PF_App_Color_BUTTON_FRAME, {0x5A5A, 0x5A5A, 0x5A5A}},
    {PF_App_Color_HOT_TEXT, {0x2D2D, 0x8C8C, 0xEBEB}},
};

}  // namespace

Ui& Ui::instance() {
    static Ui ui;
    return ui;
}

Ui::Ui() { reset(); }

void Ui::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    colors_ = kDefaultColors;
    // The background is kept apart from the colour map, so setting the background type through
    // set_app_color does not change what get_bg_color answers.
    bg_ = kDefaultColors.at(PF_App_Color_PANEL_BACKGROUND);
    color_error_ = PF_Err_NONE;
    picker_error_ = PF_Interrupt_CANCEL;
    picked_ = {};
    picker_calls_.clear();
    updates_.clear();
    update_error_ = PF_Err_NONE;
    undo_log_.clear();
    undo_faults_.clear();
    open_groups_ = 0;
    prompt_answers_.clear();
    script_error_ = PF_Err_NONE;
    script_error_text_.clear();
    scripts_.clear();
}

void Ui::set_app_color(PF_App_ColorType type, PF_App_Color color) {
    std::lock_guard<std::mutex> lock(mutex_);
    colors_[type] = color;
}

void Ui::set_bg_color(PF_App_Color color) {
    std::lock_guard<std::mutex> lock(mutex_);
    bg_ = color;
}

void Ui::fail_app_colors(PF_Err err) {
    std::lock_guard<std::mutex> lock(mutex_);
    color_error_ = err;
}

PF_App_Color Ui::app_color(PF_App_ColorType type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = colors_.find(type);
    return it == colors_.end() ? PF_App_Color{} : it->second;
}

PF_App_Color Ui::bg_color() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bg_;
}

void Ui::answer_picker(PF_Err err, PF_PixelFloat picked) {
    std::lock_guard<std::mutex> lock(mutex_);
    picker_error_ = err;
    picked_ = picked;
}

std::vector<PickerCall> Ui::picker_calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return picker_calls_;
}

std::vector<ParamUiUpdate> Ui::param_ui_updates() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return updates_;
}

void Ui::fail_param_ui_updates(PF_Err err) {
    std::lock_guard<std::mutex> lock(mutex_);
    update_error_ = err;
}

std::vector<std::string> Ui::undo_log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return undo_log_;
}

std::vector<std::string> Ui::undo_faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> faults = undo_faults_;
    // Open groups are only counted, not stored as faults, so this line reflects the count at the
    // moment of the query.
    if (open_groups_ > 0) faults.push_back(std::to_string(open_groups_) + " undo group(s) left open");
    return faults;
}

int Ui::open_undo_groups() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_groups_;
}

void Ui::queue_prompt_answer(const std::string& answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    prompt_answers_.push_back(answer);
}

void Ui::fail_next_script(PF_Err err, const std::string& error_text) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_error_ = err;
    script_error_text_ = error_text;
}

std::vector<std::string> Ui::scripts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scripts_;
}

std::vector<std::string> Ui::alerts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> alerts;
    for (const std::string& script : scripts_)
        if (script.rfind("alert(", 0) == 0) alerts.push_back(script);
    return alerts;
}

// The suites' bodies, with access to the recorder.
struct UiSuites {
    static PF_Err get_bg_color(PF_App_Color* color) {
        Ui& ui = Ui::instance();
        std::lock_guard<std::mutex> lock(ui.mutex_);
        if (!color) return PF_Err_BAD_CALLBACK_PARAM;
        if (ui.color_error_) return ui.color_error_;
        *color = ui.bg_;
        return PF_Err_NONE;
    }
    static PF_Err get_color(PF_App_ColorType type, PF_App_Color* color) {
        Ui& ui = Ui::instance();
        std::lock_guard<std::mutex> lock(ui.mutex_);
        if (!color) return PF_Err_BAD_CALLBACK_PARAM;
        if (ui.color_error_) return ui.color_error_;
        auto it = ui.colors_.find(type);
        *color = it == ui.colors_.end() ? PF_App_Color{} : it->second;
        return PF_Err_NONE;
    }
    static PF_Err color_picker(const A_char* title, const PF_PixelFloat* sample, PF_Boolean ws_to_monitor,
                               PF_PixelFloat* result) {
        Ui& ui = Ui::instance();
        std::lock_guard<std::mutex> lock(ui.mutex_);
        if (!sample || !result) return PF_Err_BAD_CALLBACK_PARAM;
        // The call is recorded before the failure code is checked, so a cancelled picker still
        // shows in picker_calls().
        ui.picker_calls_.push_back({title ? title : "", *sample, ws_to_monitor != 0});
        if (ui.picker_error_) return ui.picker_error_;
        *result = ui.picked_;
        return PF_Err_NONE;
    }

    static PF_Err update_param_ui(void* effect_ref, PF_ParamIndex index, const PF_ParamDef* def) {
        Ui& ui = Ui::instance();
        if (!def) return PF_Err_BAD_CALLBACK_PARAM;
        {
            std::lock_guard<std::mutex> lock(ui.mutex_);
            ui.updates_.push_back({effect_ref, index, *def});
            // The update is recorded even when it fails, but a failed one never reaches the
            // applier.
            if (ui.update_error_) return ui.update_error_;
        }
        // Called after the lock is released, so an applier that calls Ui accessors does not block
        // on the mutex this thread would still hold.
        if (const ParamUiApplier apply = param_ui_applier.load()) apply(effect_ref, index, *def);
        return PF_Err_NONE;
    }

    static int32_t start_undo_group(const A_char* name) {
        Ui& ui = Ui::instance();
        std::lock_guard<std::mutex> lock(ui.mutex_);
        const std::string text = name ? name : "";
        ui.undo_log_.push_back("begin " + text);
        // Nesting is logged as a fault but the inner group is still counted, so it needs its own
        // end.
        if (ui.open_groups_ > 0) ui.undo_faults_.push_back("undo group \"" + text + "\" begun inside another");
        ++ui.open_groups_;
        return PF_Err_NONE;
    }
    static int32_t end_undo_group() {
        Ui& ui = Ui::instance();
        std::lock_guard<std::mutex> lock(ui.mutex_);
        ui.undo_log_.push_back("end");
        // An unmatched end leaves the count at zero rather than going negative.
        if (ui.open_groups_ == 0) {
            ui.undo_faults_.push_back("undo group ended without a begin");
        } else {
            --ui.open_groups_;
        }
        return PF_Err_NONE;
    }
    static int32_t execute_script(A_long /*plugin_id*/, const A_char* script, A_Boolean /*platform_encoding*/,
                                  AEGP_MemHandle* result, AEGP_MemHandle* error) {
        Ui& ui = Ui::instance();
        std::string answer;
        bool has_answer = false;
        PF_Err err = PF_Err_NONE;
        std::string error_text;
        {
            std::lock_guard<std::mutex> lock(ui.mutex_);
            if (!script) return PF_Err_BAD_CALLBACK_PARAM;
            ui.scripts_.emplace_back(script);
            if (ui.script_error_) {
                err = ui.script_error_;
                error_text = ui.script_error_text_;
                // The failure is one-shot: clearing it here lets the following script run
                // normally.
                ui.script_error_ = PF_Err_NONE;
            } else if (std::strstr(script, "prompt(")) {
                has_answer = true;
                if (ui.prompt_answers_.empty()) {
                    answer = "null";
                } else {
                    answer = ui.prompt_answers_.front();
                    ui.prompt_answers_.pop_front();
                }
            }
        }
        // Both handles are cleared before either is filled, so the caller never keeps a stale
        // handle on any path past the null-script check.
        if (result) *result = nullptr;
        if (error) *error = nullptr;
        if (err) {
            if (error) *error = MemBlocks::instance().make_text(error_text);
            return err;
        }
        // A script without prompt( still gets a result block, holding an empty string.
        if (result) *result = MemBlocks::instance().make_text(has_answer ? answer : std::string());
        return PF_Err_NONE;
    }

};

void set_param_ui_applier(ParamUiApplier applier) { param_ui_applier = applier; }

void register_ui_suites() {
    // Function-local statics keep the tables alive for as long as the registry points at them, and
    // a repeated call only overwrites the same registry entries.
    static const PF_AppSuite6 app{&UiSuites::get_bg_color, &UiSuites::get_color, &UiSuites::color_picker};
    static const PF_ParamUtilsSuite3 param_utils{&UiSuites::update_param_ui};
    static const AEGP_UtilitySuite utility{&UiSuites::start_undo_group, &UiSuites::end_undo_group,
                                           &UiSuites::execute_script};
    Suites& suites = Suites::instance();
    suites.add(kPFAppSuite, kPFAppSuiteVersion6, &app);
    suites.add(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &param_utils);
    // The same table is registered under three utility-suite versions, so an effect asking for any
    // of them gets the same functions.
    for (int32_t version : {kAEGPUtilitySuiteVersion7, kAEGPUtilitySuiteVersion11, kAEGPUtilitySuiteVersion13})
        suites.add(kAEGPUtilitySuite, version, &utility);
    // Script results and errors come back as MemBlocks handles, so the memory suite is registered
    // alongside.
    register_memory_suite();
}

}  // namespace sim
