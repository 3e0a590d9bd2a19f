// The simulated Effect Controls panel: an image of the panel that the effect's custom
// controls draw into through the drawing suites (drawn for real with cairo), and the
// custom-UI events a user's mouse would send, delivered through the effect's entry point
// as the event command with its extra block.
//
//     sim::Panel panel(400, 700);
//     panel.place(56, {0, 100, 350, 202});        // control frame of parameter 56
//     panel.draw(host, fx, 56);                   // a draw event; pixels land in the image
//     panel.click(host, fx, 56, {30, 140});       // a click; its continuation words are kept
//     panel.drag(host, fx, 56, {60, 140});        // drags of that click, while asked for
//     panel.hover(host, fx, 56, {60, 140});       // adjust-cursor; panel.last_event() has the cursor
//     panel.save_png(path, error);
//
// After each event the values the effect marked changed in the parameter array are taken
// into the instance, as the host takes them. Every drawing object the effect makes is
// counted: live_objects() is what it has not released.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host_custom_ui.h"
#include "png_file.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace sim {

class EffectHost;
class Instance;

struct ControlPlace {
    PF_LRect frame;  // the control's area
    PF_LRect title;  // the parameter's title row, above the control
};

class Panel {
public:
    Panel(int width, int height);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Where a parameter's control lies. The title row is the 20 pixels above the frame.
    void place(PF_ParamIndex index, const PF_LRect& frame);
    const ControlPlace& place_of(PF_ParamIndex index) const;

    // The events. Each returns the entry point's result; the extra block as the effect
    // left it is last_event().
    PF_Err draw(EffectHost& host, Instance& fx, PF_ParamIndex index);
    PF_Err click(EffectHost& host, Instance& fx, PF_ParamIndex index, PF_Point point, A_long num_clicks = 1,
                 PF_Modifiers modifiers = PF_Mod_NONE);
    // A drag of the last click, sent only while that click asked for drags (false: not
    // sent). `last` marks the release.
    bool drag(EffectHost& host, Instance& fx, PF_Point point, PF_Err* result = nullptr, bool last = false);
    PF_Err hover(EffectHost& host, Instance& fx, PF_ParamIndex index, PF_Point point);
    PF_Err key_down(EffectHost& host, Instance& fx, PF_ParamIndex index, A_long char_code, A_long key_code,
                    PF_Modifiers modifiers = PF_Mod_NONE);
    // Any event as the test builds it (the context is filled in).
    PF_Err send(EffectHost& host, Instance& fx, PF_EventExtra& extra);
    // An event of this panel for code that draws in-process (tests of drawing helpers):
    // its context, type and the control's frames.
    PF_EventExtra event(PF_ParamIndex index, PF_EventType type);

    const PF_EventExtra& last_event() const { return last_; }

    // Repaints the whole panel with the host's background colour.
    void clear();
    // The panel as an 8-bit RGBA image, or the part within `rect`.
    RgbaImage image() const;
    RgbaImage image(const PF_LRect& rect) const;
    bool save_png(const std::string& path, std::string& error) const;

    int live_objects() const;
    // Drawing calls the effect made that the host refused or could not carry out.
    const std::vector<std::string>& faults() const;
    // The next save of the surface's state fails with `err` and saves nothing.
    void fail_next_push_state(SPAPI_Err err);

    // The host's default font size, panel pixels.
    static constexpr float kDefaultFontSize = 11.0f;

    struct State;

private:
    PF_EventExtra make_event(PF_ParamIndex index, PF_EventType type) const;

    std::unique_ptr<State> state_;
    std::map<PF_ParamIndex, ControlPlace> places_;
    PF_EventExtra last_{};
    PF_EventExtra click_{};  // the click whose drags are being sent
    bool dragging_ = false;
};

// Registers the custom-UI and drawing suites (idempotent).
void register_panel_suites();

}  // namespace sim
