/*
 * Implements the gradient editor's custom control: HandleEvent sends clicks and drags to
 * MouseClick, draws to DrawGradientEditor and cursor events to MouseHover. A click picks the stop
 * under the mouse, opens the colour picker on a double click, or adds a stop in the add strip. A
 * drag moves the stop chosen by the click, using words kept in the click event for the stop index
 * and the last mouse position, and deletes it when pulled far enough off the bar. Every click ends
 * in apply_tail, which syncs the selection, location and opacity parameters, forwards button
 * clicks and writes the stops back only when they changed.
 */
#include "GradientEditor.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ArbGradient.hpp"
#include "ColorSpace.hpp"
#include "EditorMouse.hpp"
#include "GradientButtons.hpp"
#include "GradientDrawUtils.hpp"
#include "GradientProcess.hpp"
#include "GraphDraw.hpp"
#include "ParamIndex.hpp"
#include "host_app.h"
#include "host_param_utils.h"
#include "host_suite_handler.h"

namespace {

// The repeat-mode value whose stops wrap, matching the preview's wrap mode.
constexpr int kWrapCyclesMode = 3;

renderer::ColorSpace space_of(PF_ParamDef** params) {
    // Popup values start at 1; subtracting 1 gives the ColorSpace value.
    const A_long v = params[PARAM_COLOR_SPACE]->u.pd.value - 1;
    return static_cast<renderer::ColorSpace>(v);
}

}  // namespace

// Rounds half away from zero into 16.16 fixed: 0.5 gives 32768.5, truncated to 32768; -1.25 gives
// -81920.5, truncated to -81920; out-of-range values clamp to the int32 limits.
PF_Fixed FixedFromDouble(double v) {
    if (std::isnan(v)) return 0;
    const double scaled = v * 65536.0 + (v < 0 ? -0.5 : 0.5);
    if (scaled >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (scaled <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<PF_Fixed>(scaled);
}

// Stops are compared pairwise in stored order, so the same stops reordered count as changed.
bool VectorChanged(const std::vector<ArbGradientPt>& a, const std::vector<ArbGradientPt>& b) {
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // != is true for a NaN on either side.
        if (a[i].position != b[i].position || a[i].alpha != b[i].alpha || a[i].red != b[i].red ||
            a[i].green != b[i].green || a[i].blue != b[i].blue)
            return true;
    }
    return false;
}

JuceGradientParameter::JuceGradientParameter(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params,
                                             PF_EventExtra* event, int index)
    : in_data_(in_data), out_data_(out_data), params_(params), event_(event), index_(index) {
    Init();
}

void JuceGradientParameter::Init() {
    // The three parameter indices are fixed, and the interface colours are queried once here and
    // reused by every draw.
    hover_cursor_ = 0;
    select_index_ = PARAM_GRADIENT_PT_SELECT;
    location_index_ = PARAM_GRADIENT_POINT_LOCATION;
    opacity_index_ = PARAM_GRADIENT_POINT_OPACITY;
    background_ = AcquireAppColor(in_data_, out_data_, kPanelBackgroundColor);
    text_ = AcquireAppColor(in_data_, out_data_, kTextColor);
    accent_ = AcquireAppColor(in_data_, out_data_, kAccentColor);
}

PF_Err JuceGradientParameter::HandleEvent() {
    switch (event_->e_type) {
        case PF_Event_DO_CLICK: return MouseClick(false);
        case PF_Event_DRAG: return MouseClick(true);
        case PF_Event_DRAW: {
            const PF_Err err = Draw();
            // Only draws are flagged handled here; clicks are flagged in apply_tail, and cursor
            // and other events return without the flag.
            event_->evt_out_flags = PF_EO_HANDLED_EVENT;
            return err;
        }
        case PF_Event_ADJUST_CURSOR: return MouseHover();
        default: return PF_Err_NONE;
    }
}

DRAWBOT_RectF32 JuceGradientParameter::GetButtonRect() const {
    return GetButtonRectFromGradRect(GradientLayout(GetContextArea(event_)).bar());
}


void JuceGradientParameter::pick_color(ArbGradientPt& stop) {
    AEGP_SuiteHandler suites(in_data_->pica_basicP);
    const PF_PixelFloat sample{stop.alpha, stop.red, stop.green, stop.blue};
    // The dialog starts at the stop's colour; only on success are red, green and blue copied back,
    // so the stop's alpha never changes here.
    PF_PixelFloat picked = sample;
    if (suites.AppSuite6()->PF_AppColorPickerDialog("Pick Color", &sample, 1, &picked) == PF_Err_NONE) {
        stop.red = picked.red;
        stop.green = picked.green;
        stop.blue = picked.blue;
    }
}

void JuceGradientParameter::add_stop(std::vector<ArbGradientPt>& stops, float x, const GradientLayout& layout) {
    // The click x maps onto the bar, clamped: x0 100, width 200 and a click at 150 give 0.25; a
    // click left of the bar gives 0.
    const double p = std::clamp(static_cast<double>((x - layout.x0) / layout.width), 0.0, 1.0);
    std::vector<ArbGradientPt> sampling = stops;
    if (params_[PARAM_GRADIENT_REPEAT_MODE]->u.pd.value == kWrapCyclesMode) {
        // Three cycles, so that a stop added near an end takes the colour wrapping round.
        sort_gradient(sampling);
        std::vector<ArbGradientPt> cycles;
        for (double shift : {-1.0, 0.0, 1.0})
            for (ArbGradientPt s : sampling) {
                s.position += shift;
                cycles.push_back(s);
            }
        sampling = std::move(cycles);
    }
    float gamma = 1.0f;
    GetGammaForPreview(in_data_, params_, gamma, nullptr);
    const renderer::ColorSpace space = space_of(params_);
    GradientArgb c;
    // Near unit gamma the colour is sampled directly; otherwise the copy is linearized, sampled
    // and raised back by 1 / gamma, the correction the preview makes.
    if (gamma >= 0.99f && gamma <= 1.01f) {
        c = Get_Gradient_Color_At_Position_CS(static_cast<unsigned>(sampling.size()), sampling.data(), p, space);
    } else {
        linearize_gradient(sampling, gamma);
        sort_gradient(sampling);
        c = Get_Gradient_Color_At_Position_CS(static_cast<unsigned>(sampling.size()), sampling.data(), p, space);
        for (int k = 1; k < 4; ++k) c[k] = std::pow(c[k], 1.0f / gamma);
    }
    // The new stop is appended, so MouseClick selects it by the last index.
    stops.push_back({p, c[0], c[1], c[2], c[3]});
}

PF_Err JuceGradientParameter::MouseClick(bool drag) {
    PF_DoClickEventInfo& click = event_->u.do_click;
    const GradientLayout layout(GetContextArea(event_));
    const float x = static_cast<float>(click.screen_point.h);
    const float y = static_cast<float>(click.screen_point.v);

    // The stop index and last position set on the click are read back by each following drag
    // event.
    GradientDragWords words(click);
    if (!drag) {
        words.stop() = -1;
        words.cleared() = 0;
        // A double click asks for no drags, since it opens the picker instead.
        click.send_drag = click.num_clicks >= 2 ? 0 : 1;
    } else {
        // Drag positions are stored so the next draw can light the button under the mouse.
        EditorMouse(in_data_).store(click.screen_point);
    }

    AEGP_SuiteHandler suites(in_data_->pica_basicP);
    std::vector<ArbGradientPt> stops = CreateGradientStdVecFromArb(suites.HandleSuite1(), params_[index_]->u.arb_d.value);
    const std::vector<ArbGradientPt> before = stops;
    // An empty gradient ignores the click and is not flagged handled.
    if (stops.empty()) return PF_Err_NONE;
    const auto n = static_cast<intptr_t>(stops.size());

    if (!drag) {
        int selected = -1;
        // Where hit boxes overlap, the later stop wins.
        for (int i = 0; i < static_cast<int>(n); ++i)
            if (RectContains(layout.marker_hit(layout.marker_x(stops[static_cast<size_t>(i)].position)), x, y))
                selected = i;
        words.stop() = selected;
        if (selected >= 0 && click.num_clicks >= 2) {
            pick_color(stops[static_cast<size_t>(selected)]);
        } else if (selected < 0 && click.num_clicks == 1 && layout.width > 0.0f &&
                   RectContains(layout.add_strip(), x, y)) {
            add_stop(stops, x, layout);
            selected = static_cast<int>(stops.size()) - 1;
            words.stop() = selected;
        }
        // The raw click x is the first reference point for the drag that follows.
        return apply_tail(false, x, y, selected, static_cast<int>(x), stops, before);
    }

    // A target word that does not name a stop (the host's or a stale one) moves nothing.
    intptr_t target = words.stop();
    if (target < 0 || target >= n) target = -1;
    const int selected = static_cast<int>(target);
    if (target >= 0 && click.num_clicks >= 2) {
        pick_color(stops[static_cast<size_t>(target)]);
    } else if (target >= 0 && layout.width > 0.0f) {
        ArbGradientPt& stop = stops[static_cast<size_t>(target)];
        const float last_x = static_cast<float>(words.last_x());
        // The stop moves by the mouse's travel since the last event in bar units: 10 pixels on a
        // 200-pixel bar add 0.05, clamped to [0, 1].
        stop.position = std::clamp(stop.position + static_cast<double>((x - last_x) / layout.width), 0.0, 1.0);
        // Pulled more than kDeleteDistance off the marker row, the stop is deleted, but never when
        // that would leave fewer than two stops.
        if (std::fabs(y - layout.marker_y) > kDeleteDistance && stops.size() >= 3) {
            stops.erase(stops.begin() + target);
            words.cleared() = 0;
            words.stop() = -1;
        }
    }
    // The stop follows the mouse relative to where it was; past an end of the bar the
    // mouse is held at that end, so coming back moves the stop at once.
    const float held = std::min(std::trunc(std::max(x, layout.x0)), layout.x0 + std::max(layout.width, 0.0f));
    return apply_tail(true, x, y, selected, static_cast<int>(held), stops, before);
}

PF_Err JuceGradientParameter::apply_tail(bool drag, float /*x*/, float y, int selected, int next_x,
                                         std::vector<ArbGradientPt>& stops, const std::vector<ArbGradientPt>& before) {
    PF_DoClickEventInfo& click = event_->u.do_click;
    GradientDragWords words(click);
    // Saved for the next drag's travel.
    words.last_x() = next_x;
    words.last_y() = static_cast<intptr_t>(y);

    PF_ParamDef* select = params_[select_index_];
    // The selection is written and flagged only when it changes.
    if (select->u.sd.value != selected) {
        select->u.sd.value = selected;
        select->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }

    AEGP_SuiteHandler suites(in_data_->pica_basicP);
    const PF_ParamUtilsSuite3* utils = suites.ParamUtilsSuite3();
    PF_ParamDef* location = params_[location_index_];
    PF_ParamDef* opacity = params_[opacity_index_];
    const bool valid = selected >= 0 && selected < static_cast<int>(stops.size());
    if (valid) {
        const ArbGradientPt& stop = stops[static_cast<size_t>(selected)];
        // Shown as percents in 16.16 fixed: position 0.25 gives 25.0, stored as 1638400.
        location->u.fd.value = FixedFromDouble(stop.position * 100.0);
        opacity->u.fd.value = FixedFromDouble(static_cast<double>(stop.alpha) * 100.0);
        location->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
        opacity->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
    // The enabled or disabled state is set on copies, so only PF_UpdateParamUI sees it and the
    // params keep their own flags.
    PF_ParamDef location_copy = *location, opacity_copy = *opacity;
    for (PF_ParamDef* copy : {&location_copy, &opacity_copy}) {
        if (valid) {
            copy->ui_flags &= ~PF_PUI_DISABLED;
        } else {
            copy->ui_flags |= PF_PUI_DISABLED;
        }
    }
    PF_Err err = utils->PF_UpdateParamUI(in_data_->effect_ref, location_index_, &location_copy);
    // Opacity's UI is updated only if the location update succeeded.
    if (!err) err = utils->PF_UpdateParamUI(in_data_->effect_ref, opacity_index_, &opacity_copy);

    // Buttons react to the first click only, never to drags.
    if (!drag) {
        const PF_Point point = click.screen_point;
        HandleButtonClick(in_data_, out_data_, params_,
                          {static_cast<float>(point.h), static_cast<float>(point.v)},
                          GradientLayout(GetContextArea(event_)).bar(), stops);
    }

    // Written back only when the stops differ from those read at the start, and never as an empty
    // gradient.
    if (VectorChanged(before, stops) && !stops.empty()) {
        // The new value is made before the old one goes, so a failed write loses nothing.
        if (Replace_Arb_Gradient(suites.HandleSuite1(), &params_[index_]->u.arb_d.value,
                                 static_cast<uint32_t>(stops.size()), stops.data()) == PF_Err_NONE)
            params_[index_]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
    event_->evt_out_flags = PF_EO_HANDLED_EVENT;
    return err;
}

PF_Err JuceGradientParameter::MouseHover() {
    PF_AdjustCursorEventInfo& hover = event_->u.adjust_cursor;
    // The hover point is stored for the next draw's button highlight.
    EditorMouse(in_data_).store(hover.screen_point);
    const GradientLayout layout(GetContextArea(event_));
    const float x = static_cast<float>(hover.screen_point.h), y = static_cast<float>(hover.screen_point.v);
    // Later checks override earlier ones, so a marker's cursor wins over the add strip's, which
    // wins over the area's.
    if (RectContains(layout.area, x, y)) hover.set_cursor = hover_cursor_;
    if (RectContains(layout.add_strip(), x, y)) hover.set_cursor = kAddStopCursor;
    AEGP_SuiteHandler suites(in_data_->pica_basicP);
    for (const ArbGradientPt& stop :
         CreateGradientStdVecFromArb(suites.HandleSuite1(), params_[index_]->u.arb_d.value))
        if (RectContains(layout.marker_hit(layout.marker_x(stop.position)), x, y)) hover.set_cursor = kMoveStopCursor;
    return PF_Err_NONE;
}

PF_Err JuceGradientParameter::Draw() {
    return DrawGradientEditor({in_data_, out_data_, event_, params_, index_, select_index_, background_, text_});
}

PF_Err JuceGradientParameter::DrawRectUsingDrawBot(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event,
                                                   const DRAWBOT_RectF32& rect, unsigned char highlighted,
                                                   const DRAWBOT_UTF16Char* label, int /*unused*/) {
    // A highlighted button swaps fill and ink, like the editor's lit buttons; the last argument is
    // ignored.
    return DrawLabelledButton(in_data, out_data, event, rect, highlighted ? text_ : background_,
                              highlighted ? background_ : text_, label);
}
