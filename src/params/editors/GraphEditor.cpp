/*
 * Handles the graph parameter's custom-UI events: HandleEvent routes clicks, drags, cursor
 * updates, draws and keys to their handlers. A click or drag reads the points from the parameter's
 * value, snaps tiny coordinates, hit-tests and edits them, optionally applies constraints, and
 * pushes the selected point to the two point sliders. It then writes the value back only when
 * something changed, and the selection parameter only when it moved. The mouse position is saved
 * in the sequence data on clicks and hovers, because a draw event carries no point and reloads it
 * from there. The DO_CLICK handler seeds the drag target and reference point in the continuation
 * words, and each following DRAG reads and advances them.
 */
#include "GraphEditor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "EditorMouse.hpp"
#include "GradientDrawUtils.hpp"
#include "GraphDraw.hpp"
#include "GraphEdit.hpp"
#include "GraphEditorDraw.hpp"
#include "ParamIndex.hpp"
#include "host_handles.h"
#include "host_param_utils.h"
#include "host_suite_scoper.h"

using namespace graph_layout;

namespace {

// Coordinates closer to zero than this are read as exactly zero.
constexpr double kSnapToZero = 0.001;
// Inner points keep this gap from their neighbours while dragged.
constexpr double kPointGap = 0.001;

// A pixel position as a whole number the host's words can hold: truncated, NaN as 0,
// beyond the 32-bit range stopped at its end.
int32_t whole_pixels(double v) {
    // NaN is tested first because it cannot be clamped. Otherwise truncation goes toward zero, so
    // -3.7 gives -3 and 5e9 stops at 2147483647.
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(std::trunc(v), lo, hi));
}

// Each of the twelve stored numbers of each point is snapped, the copy and user handle values
// included. For example, 0.0004 and -0.0009 both become 0.0, while 0.001 stays as it is.
void snap_small_coordinates(std::vector<ArbGraphPt>& points) {
    for (ArbGraphPt& p : points) {
        for (double* v : {&p.vertex.x, &p.vertex.y, &p.vertex.tan_in_x, &p.vertex.tan_in_y, &p.vertex.tan_out_x,
                          &p.vertex.tan_out_y, &p.copy_x, &p.copy_y, &p.user_in_x, &p.user_in_y, &p.user_out_x,
                          &p.user_out_y}) {
            if (std::abs(*v) < kSnapToZero) *v = 0.0;
        }
    }
}

// The sequence data's mouse state, locked for as long as this lives.
class LockedMouseState {
public:
    // If there is no sequence data or the lock fails, get() returns null and the destructor has
    // nothing to unlock.
    LockedMouseState(PF_InData* in_data, PF_OutData* out_data)
        : handles_(in_data, kPFHandleSuite, kPFHandleSuiteVersion, out_data), handle_(in_data->sequence_data) {
        if (!handle_) return;
        void* block = handles_->host_lock_handle(handle_);
        if (!block) return;
        // This is set before the size check, so a block that is too short is still unlocked by the
        // destructor.
        locked_ = true;
        // A block too short for the state (never made by this effect) is left alone.
        if (handles_->host_get_handle_size(handle_) >= sizeof(EditorMouseState))
            state_ = static_cast<EditorMouseState*>(block);
    }
    ~LockedMouseState() {
        if (locked_) handles_->host_unlock_handle(handle_);
    }
    // Copying is deleted so that no two objects unlock the same handle.
    LockedMouseState(const LockedMouseState&) = delete;
    LockedMouseState& operator=(const LockedMouseState&) = delete;
    EditorMouseState* get() const { return state_; }

private:
    AEFX_SuiteScoper<PF_HandleSuite1> handles_;
    PF_Handle handle_;
    bool locked_ = false;
    EditorMouseState* state_ = nullptr;
};

}  // namespace

PF_Fixed GraphPercentToFixed(double percent, PF_Fixed fallback) {
    // The percentage is not divided by 100, so 50.0 becomes 50 * 65536 = 3276800, which is 50.0 in
    // 16.16. Infinities are not NaN and clamp to the range ends, so NaN is the only input that
    // gives the fallback.
    const double scaled = percent * 65536.0;
    if (std::isnan(scaled)) return fallback;
    constexpr double lo = std::numeric_limits<PF_Fixed>::min(), hi = std::numeric_limits<PF_Fixed>::max();
    // std::round rounds halves away from zero.
    return static_cast<PF_Fixed>(std::clamp(std::round(scaled), lo, hi));
}

JuceGraphParameter::JuceGraphParameter(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params,
                                       PF_EventExtra* event, PF_ParamIndex index)
    : in_data_(in_data), out_data_(out_data), params_(params), event_(event), graph_index_(index) {
    // The checkbox is read only when its index is in range and its definition is present;
    // otherwise constraints stay off.
    if (params_ && in_data_ && PARAM_CONSTRAIN_POINTS < in_data_->num_params && params_[PARAM_CONSTRAIN_POINTS])
        constrain_points_ = params_[PARAM_CONSTRAIN_POINTS]->u.bd.value != 0;
    Init();
}

// The drawing code uses the three colours by position: [0] as fill and background, [1] for lines
// and text, and [2] for selection and highlights.
void JuceGraphParameter::Init() {
    select_index_ = PARAM_GRAPH_PT_SELECT;
    location_index_ = PARAM_GRAPH_POINT_LOCATION;
    value_index_ = PARAM_GRAPH_POINT_VALUE;
    colors_[0] = AcquireAppColor(in_data_, out_data_, kPanelBackgroundColor);
    colors_[1] = AcquireAppColor(in_data_, out_data_, kTextColor);
    colors_[2] = AcquireAppColor(in_data_, out_data_, kAccentColor);
}

// Every area in this file comes from ModifyRect(Frame()), so an override moves hit-testing and
// drawing together.
DRAWBOT_RectF32 JuceGraphParameter::ModifyRect(const DRAWBOT_RectF32& frame) { return GraphAreaOfFrame(frame); }

DRAWBOT_RectF32 JuceGraphParameter::Frame() const { return GetContextArea(event_); }

// Keys change nothing, and the event is not marked as handled.
PF_Err JuceGraphParameter::KeydownEvent() { return PF_Err_NONE; }

// DO_CLICK and DRAG share MouseClick and differ only in the flag. A draw is marked handled even
// when drawing failed.
PF_Err JuceGraphParameter::HandleEvent() {
    if (!in_data_ || !out_data_ || !event_) return PF_Err_BAD_CALLBACK_PARAM;
    switch (event_->e_type) {
        case PF_Event_DO_CLICK: return MouseClick(false);
        case PF_Event_DRAG: return MouseClick(true);
        case PF_Event_DRAW: {
            const PF_Err err = DrawCairo();
            event_->evt_out_flags = PF_EO_HANDLED_EVENT;
            return err;
        }
        case PF_Event_ADJUST_CURSOR: {
            const PF_Point& p = event_->u.adjust_cursor.screen_point;
            const PF_LRect& title = event_->effect_win.param_title_frame;
            // The title bounds are inclusive. A cursor event over the title returns before any
            // cursor is chosen or any mouse state is stored.
            if (p.h >= title.left && p.h <= title.right && p.v >= title.top && p.v <= title.bottom) return PF_Err_NONE;
            return MouseHover();
        }
        case PF_Event_KEYDOWN: return KeydownEvent();
        default: return PF_Err_NONE;
    }
}

// Click and cursor events read the point from their own union member. A draw has none, so the last
// stored panel position and modifiers are reloaded instead.
void JuceGraphParameter::InitMouseCoords(WHICH_SELECTOR_E which) {
    switch (which) {
        case SELECTOR_CLICK:
            mouse_.abs_x = event_->u.do_click.screen_point.h;
            mouse_.abs_y = event_->u.do_click.screen_point.v;
            mouse_.modifiers = event_->u.do_click.modifiers;
            break;
        case SELECTOR_CURSOR:
            mouse_.abs_x = event_->u.adjust_cursor.screen_point.h;
            mouse_.abs_y = event_->u.adjust_cursor.screen_point.v;
            mouse_.modifiers = event_->u.adjust_cursor.modifiers;
            break;
        case SELECTOR_DRAW:
            LoadMouseState();
            break;
    }
    const DRAWBOT_RectF32 area = ModifyRect(Frame());
    // Relative coordinates are always recomputed from the absolute ones. For example, a mouse at x
    // 140 over an area whose left edge is at 20 gives rel_x 120.
    mouse_.rel_x = mouse_.abs_x - area.left;
    mouse_.rel_y = mouse_.abs_y - area.top;
}

// This must follow InitMouseCoords, because it stores what that set. Values are truncated to whole
// pixels, and nothing is written when the state block is missing or too short.
void JuceGraphParameter::StoreMouseState() {
    LockedMouseState locked(in_data_, out_data_);
    EditorMouseState* state = locked.get();
    if (!state) return;
    state->point_x() = whole_pixels(mouse_.rel_x);
    state->point_y() = whole_pixels(mouse_.rel_y);
    state->panel_x() = whole_pixels(mouse_.abs_x);
    state->panel_y() = whole_pixels(mouse_.abs_y);
    state->modifiers() = mouse_.modifiers;
}

// Only the panel position and modifiers are read back; the caller derives the relative position.
// Without a state block, mouse_ keeps its zero defaults.
void JuceGraphParameter::LoadMouseState() {
    LockedMouseState locked(in_data_, out_data_);
    const EditorMouseState* state = locked.get();
    if (!state) return;
    mouse_.abs_x = state->panel_x();
    mouse_.abs_y = state->panel_y();
    mouse_.modifiers = state->modifiers();
}

PF_Err JuceGraphParameter::MouseClick(bool drag) {
    const DRAWBOT_RectF32 area = ModifyRect(Frame());
    PF_DoClickEventInfo& click = event_->u.do_click;
    if (drag) {
        // A drag far past the right or bottom edge acts as if on that edge.
        const int reach = static_cast<int>(std::ceil(kMarkerSize / 2.0));
        const double right = static_cast<double>(area.left) + area.width;
        const double bottom = static_cast<double>(area.top) + area.height;
        // The event's own point is rewritten, so InitMouseCoords below reads the limited value.
        if (click.screen_point.h > right + reach) click.screen_point.h = whole_pixels(right);
        if (click.screen_point.v > bottom + reach) click.screen_point.v = whole_pixels(bottom);
    }
    // The mouse is read and stored before the parameter checks, so hover and draw keep tracking
    // even when the graph cannot be edited.
    InitMouseCoords(SELECTOR_CLICK);
    StoreMouseState();
    if (!drag) {
        // A new press clears the drag target and puts the reference at the press point. Drags then
        // measure their motion from there.
        GraphDragWords words(click);
        words.target() = DRAG_NONE;
        words.reference_x() = click.screen_point.h;
        words.reference_y() = click.screen_point.v;
        // A single click asks the host for the drags that follow; a double click asks for none.
        click.send_drag = click.num_clicks >= 2 ? 0 : 1;
    }

    // When the graph parameter is missing or its index is out of range, the event is left
    // unhandled and nothing is edited.
    if (!params_ || graph_index_ <= 0 || graph_index_ >= in_data_->num_params || !params_[graph_index_])
        return PF_Err_NONE;
    AEFX_SuiteScoper<PF_HandleSuite1> handles(in_data_, kPFHandleSuite, kPFHandleSuiteVersion, out_data_);
    PF_ParamDef* graph = params_[graph_index_];
    std::vector<ArbGraphPt> points = CreateGraphStdVecFromArb(handles.get(), graph->u.arb_d.value);
    if (points.empty()) return PF_Err_NONE;
    // Snapping alone never counts as a change, because the drag compares against the already
    // snapped point. Snapped values reach the parameter only together with another edit.
    snap_small_coordinates(points);

    PF_ParamDef* select = select_index_ < in_data_->num_params ? params_[select_index_] : nullptr;
    const A_long stored = select ? select->u.sd.value : -1;
    // A stored selection outside the point list is read as none (-1).
    int selected = stored >= 0 && static_cast<size_t>(stored) < points.size() ? static_cast<int>(stored) : -1;
    bool changed = false;
    if (drag) {
        // A drag gets the selection by value and never changes it; only a click can.
        CalcMouseDrag(points, selected, changed, area);
    } else {
        CalcMouseClick(points, selected, changed, area);
    }
    // Constraints and the sliders are applied on every click and drag, even without a change. The
    // constrained points are written back only below, when changed is set.
    if (constrain_points_) ApplyConstraints(points);
    UpdatePointSliders(points, selected);

    // The host is told of a change only when the replacement reports no error. Otherwise the old
    // value stays in place and no flag is raised.
    if (changed && !points.empty()) {
        // The new value is made before the old one goes, so a failed write loses nothing.
        if (!Replace_Arb_Graph(handles.get(), &graph->u.arb_d.value, static_cast<uint32_t>(points.size()),
                               points.data()))
            graph->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
    // The new index goes into the parameter array and, through a copy, into the host's UI, and
    // then the change is flagged.
    if (select && selected != stored) {
        select->u.sd.value = selected;
        PF_ParamDef copy = *select;
        AEFX_SuiteScoper<PF_ParamUtilsSuite3> utils(in_data_, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, out_data_);
        utils->PF_UpdateParamUI(in_data_->effect_ref, select_index_, &copy);
        select->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
    event_->evt_out_flags = PF_EO_HANDLED_EVENT;
    return PF_Err_NONE;
}

// The location slider is enabled only for an inner point, because the end points' x never moves.
// The value slider is enabled for any selected point. For example, x 0.25 and y 0.2 give location
// 25 and value 80, since y grows downward.
PF_Err JuceGraphParameter::UpdatePointSliders(const std::vector<ArbGraphPt>& points, int selected) {
    const bool any = selected >= 0 && static_cast<size_t>(selected) < points.size();
    const bool inner = any && selected > 0 && static_cast<size_t>(selected) + 1 < points.size();
    AEFX_SuiteScoper<PF_ParamUtilsSuite3> utils(in_data_, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, out_data_);
    PF_Err err = PF_Err_NONE;
    auto send = [&](PF_ParamIndex index, bool enabled, double percent) {
        // Indices out of range and missing definitions are skipped. The first error is kept, and
        // later sends still run.
        if (index >= in_data_->num_params || !params_[index]) return;
        PF_ParamDef copy = *params_[index];
        if (enabled) {
            copy.ui_flags &= ~PF_PUI_DISABLED;
            copy.u.fd.value = GraphPercentToFixed(percent, copy.u.fd.value);
        } else {
            // A disabled slider keeps the value it had.
            copy.ui_flags |= PF_PUI_DISABLED;
        }
        const PF_Err e = utils->PF_UpdateParamUI(in_data_->effect_ref, index, &copy);
        if (!err) err = e;
    };
    const ArbGraphPt* p = any ? &points[static_cast<size_t>(selected)] : nullptr;
    send(location_index_, inner, p ? p->vertex.x * 100.0 : 0.0);
    send(value_index_, any, p ? (1.0 - p->vertex.y) * 100.0 : 0.0);
    return err;
}

PF_Err JuceGraphParameter::CalcMouseClick(std::vector<ArbGraphPt>& points, int& selected, bool& changed,
                                          const DRAWBOT_RectF32& area) {
    PF_DoClickEventInfo& click = event_->u.do_click;
    // The Alt branches need exactly the Alt flag: holding any other modifier as well makes this a
    // plain click.
    const bool alt = mouse_.modifiers == kGraphAltOnly;
    PF_Err err = PF_Err_NONE;
    auto keep = [&err](PF_Err e) {
        if (!err) err = e;
    };

    // Points and handles are tested in panel coordinates, and they take priority over every
    // button.
    const GraphHit hit = CalculateHandleHitTest(points, selected, area, {mouse_.abs_x, mouse_.abs_y});
    if (hit.index >= 0) {
        selected = hit.index;
        // Storing the hit target makes the following DRAG events move that part.
        GraphDragWords(click).target() = hit.target;
        if (!alt) return err;
        // Alt over an inner point deletes it, and Alt over an end point only selects it. Alt over
        // a handle toggles mirroring on its point.
        if (hit.target == DRAG_POINT) {
            const bool inner = hit.index > 0 && static_cast<size_t>(hit.index) + 1 < points.size();
            if (inner) {
                keep(ProcTangentButton(points, TANGENT_DELETE, selected, area));
                changed = true;
            }
        } else {
            ArbGraphPt& p = points[static_cast<size_t>(hit.index)];
            p.mirror = p.mirror ? 0 : 1;
            changed = true;
        }
        return err;
    }

    const DRAWBOT_RectF32 frame = Frame();
    const auto utility = GenUtilityBtnRects(frame, area);
    // Utility buttons are tested in panel coordinates. A hit does not end the click, which goes on
    // to the tests below.
    for (int i = 0; i < kUtilityButtons; ++i) {
        if (RectContains(utility[i], static_cast<float>(mouse_.abs_x), static_cast<float>(mouse_.abs_y)))
            keep(ProcUtilityButton(points, i, selected, changed));
    }

    const auto tangent = GenerateTangentButtonRects(frame, area);
    for (int i = 0; i < kTangentButtons; ++i) {
        // Tangent buttons are tested in area-relative coordinates. A press on one ends the click
        // even when its action is not available.
        if (!RectContains(tangent[i], static_cast<float>(mouse_.rel_x), static_cast<float>(mouse_.rel_y))) continue;
        const bool any = selected >= 0 && static_cast<size_t>(selected) < points.size();
        const bool inner = any && selected > 0 && static_cast<size_t>(selected) + 1 < points.size();
        // Delete needs an inner point, and the other tangent buttons need any selection.
        if ((i != TANGENT_DELETE && any) || (i == TANGENT_DELETE && inner)) {
            keep(ProcTangentButton(points, i, selected, area));
            changed = true;
        }
        return err;
    }

    // Only a single click under the point limit gets this far. The selection is cleared before the
    // curve test, so a click on empty space deselects.
    if (click.num_clicks != 1 || points.size() >= static_cast<size_t>(kMaxPointsForInsert)) return err;
    selected = -1;
    if (!GraphAreaUsable(area) || !CurveNearMouse(points, area, {mouse_.rel_x, mouse_.rel_y})) return err;
    double t = 0.0;
    // The mouse is passed normalised to the area. For example, rel (60, 30) on a 240 x 120 area
    // gives (0.25, 0.25). The new point's split parameter comes back in t, and the same insertion
    // is then made on the keyframes.
    const int inserted = InsertBezierPointFromMouseCoords(
        points, {mouse_.rel_x / area.width, mouse_.rel_y / area.height}, area.width, area.height, t);
    if (inserted < 0) return err;
    selected = inserted;
    changed = true;
    keep(InsertOnKeyframes(inserted, t));
    return err;
}

void JuceGraphParameter::CalcMouseDrag(std::vector<ArbGraphPt>& points, int selected, bool& changed,
                                       const DRAWBOT_RectF32& area) {
    GraphDragWords words(event_->u.do_click);
    const int target = static_cast<int>(words.target());
    // Without an area there is no motion in graph units.
    if (!GraphAreaUsable(area)) return;
    const double left = area.left, top = area.top, width = area.width, height = area.height;
    // The motion since the reference is expressed in graph units. For example, a width of 200, a
    // reference x of 100 and a mouse x of 120 give d.x 0.1.
    const GraphXY d{(mouse_.abs_x - static_cast<double>(words.reference_x())) / width,
                    (mouse_.abs_y - static_cast<double>(words.reference_y())) / height};
    double ref_x = mouse_.abs_x, ref_y = mouse_.abs_y;

    const size_t n = points.size();
    const bool any = selected >= 0 && static_cast<size_t>(selected) < n;
    if (any) {
        const size_t i = static_cast<size_t>(selected);
        ArbGraphPt& p = points[i];
        const ArbGraphPt before = p;
        Constraints c{};
        if (target == DRAG_POINT) {
            // End points keep their x and move only vertically.
            if (i > 0 && i + 1 < n) {
                // For example, with neighbours at 0.2 and 0.5, a point at 0.45 and d.x 0.1, wanted
                // is 0.55, which is above hi (0.499). The point stops at 0.499, held against the
                // right neighbour.
                const double lo = points[i - 1].vertex.x + kPointGap, hi = points[i + 1].vertex.x - kPointGap;
                const double wanted = p.vertex.x + d.x;
                double x = wanted;
                if (wanted < lo) {
                    x = lo;
                    c.point_x_clamped = c.clamped_against_left = true;
                } else if (wanted > hi) {
                    x = hi;
                    c.point_x_clamped = true;
                }
                c.point_clamped_x = x;
                p.vertex.x = p.copy_x = x;
            }
            p.vertex.y = p.copy_y = std::clamp(p.vertex.y + d.y, 0.0, 1.0);
            // The reference stays on the area's whole pixels, and where the point stopped
            // against a neighbour the mouse must come back to it before it moves again.
            ref_x = std::trunc(std::clamp(mouse_.abs_x, left, left + width));
            ref_y = std::trunc(std::clamp(mouse_.abs_y, top, top + height));
            // For example, x 0.499 on a width of 200 with left 20 gives a stop of 119.8. Against
            // the right neighbour the reference becomes at most that, and whole_pixels later
            // truncates it to 119.
            if (c.point_x_clamped) {
                const double stop = p.vertex.x * width + left;
                ref_x = c.clamped_against_left ? std::max(ref_x, stop) : std::min(ref_x, stop);
            }
        } else if (target == DRAG_OUT_HANDLE && i + 1 < n) {
            p.user_out_x = p.vertex.tan_out_x;
            p.user_out_y = p.vertex.tan_out_y;
            c.point_vertex = p.vertex;
            c.neighbour_vertex = points[i + 1].vertex;
            c.out_handle = true;
            ConstrainHandles(p, d, c);
            if (!p.mirror) {
                p.in_dragged_last = 0;
            } else if (i > 0) {
                MirrorHandles(p, true, width, height);
            }
        } else if (target == DRAG_IN_HANDLE && i > 0) {
            p.user_in_x = p.vertex.tan_in_x;
            p.user_in_y = p.vertex.tan_in_y;
            c.point_vertex = p.vertex;
            c.neighbour_vertex = points[i - 1].vertex;
            c.out_handle = false;
            ConstrainHandles(p, d, c);
            if (!p.mirror) {
                p.in_dragged_last = 1;
            } else if (i + 1 < n) {
                MirrorHandles(p, false, width, height);
            }
        }
        if (target == DRAG_IN_HANDLE || target == DRAG_OUT_HANDLE) {
            // Where a handle stopped, the reference goes to the stop's panel pixel rather than to
            // the mouse.
            if (c.handle_x_clamped) ref_x = c.stop_x * width + left;
            if (c.handle_y_clamped) ref_y = c.stop_y * height + top;
        }
        // Here a change is any byte that differs from the snapshot, so a drag that is fully held
        // back leaves the value unwritten.
        if (std::memcmp(&before, &p, sizeof p) != 0) changed = true;
    }
    // The reference is updated even with nothing selected, so the next drag measures from the
    // current mouse.
    words.reference_x() = whole_pixels(ref_x);
    words.reference_y() = whole_pixels(ref_y);
}

PF_Err JuceGraphParameter::MouseHover() {
    InitMouseCoords(SELECTOR_CURSOR);
    StoreMouseState();
    PF_AdjustCursorEventInfo& cursor = event_->u.adjust_cursor;
    const DRAWBOT_RectF32 area = ModifyRect(Frame());
    // Outside the graph area, the host picks the cursor.
    if (!RectContains(area, static_cast<float>(mouse_.abs_x), static_cast<float>(mouse_.abs_y))) {
        cursor.set_cursor = GRAPH_CURSOR_HOST;
        return PF_Err_NONE;
    }
    if (!params_ || graph_index_ <= 0 || graph_index_ >= in_data_->num_params || !params_[graph_index_])
        return PF_Err_NONE;
    std::vector<ArbGraphPt> points;
    {
        // The handle suite is held only while the points are read. This read-only copy is not
        // snapped.
        AEFX_SuiteScoper<PF_HandleSuite1> handles(in_data_, kPFHandleSuite, kPFHandleSuiteVersion, out_data_);
        points = CreateReadOnlyGraphStdVecFromArb(handles.get(), params_[graph_index_]->u.arb_d.value);
    }
    const PF_ParamDef* select = select_index_ < in_data_->num_params ? params_[select_index_] : nullptr;
    const A_long stored = select ? select->u.sd.value : -1;
    const int selected = stored >= 0 && static_cast<size_t>(stored) < points.size() ? static_cast<int>(stored) : -1;
    const bool alt = mouse_.modifiers == kGraphAltOnly;
    const GraphHit hit = CalculateHandleHitTest(points, selected, area, {mouse_.abs_x, mouse_.abs_y});
    // The cursor choice mirrors CalcMouseClick: Alt over a point shows delete and over a handle
    // shows mirror, while near the curve it shows add.
    if (hit.target == DRAG_POINT) {
        cursor.set_cursor = alt ? GRAPH_CURSOR_DELETE : GRAPH_CURSOR_MOVE;
    } else if (hit.target != DRAG_NONE) {
        cursor.set_cursor = alt ? GRAPH_CURSOR_MIRROR : GRAPH_CURSOR_MOVE;
    } else {
        cursor.set_cursor =
            CurveNearMouse(points, area, {mouse_.rel_x, mouse_.rel_y}) ? GRAPH_CURSOR_ADD : GRAPH_CURSOR_ARROW;
    }
    return PF_Err_NONE;
}

void JuceGraphParameter::DrawPoints(cairo_t* cr, const std::vector<ArbGraphPt>& points, int selected,
                                    const DRAWBOT_ColorRGBA colors[3], double size) {
    DrawGraphPoints(cr, points, selected, colors, size);
}

// The trailing integer is ignored.
PF_Err JuceGraphParameter::DrawRectUsingDrawBot(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event,
                                                const DRAWBOT_RectF32& rect, unsigned char highlighted,
                                                const DRAWBOT_UTF16Char* label, int /*unused*/) {
    return DrawGraphButton(in_data, out_data, event, rect, highlighted != 0, label, colors_);
}

PF_Err JuceGraphParameter::DrawCairo() {
    GraphDrawing d;
    d.in_data = in_data_;
    d.out_data = out_data_;
    d.event = event_;
    // Without a graph parameter, the drawing counts as enabled and shows no points.
    d.graph = params_ && graph_index_ > 0 && graph_index_ < in_data_->num_params ? params_[graph_index_] : nullptr;
    d.enabled = !d.graph || !(d.graph->ui_flags & PF_PUI_DISABLED);
    d.frame = Frame();
    d.area = ModifyRect(d.frame);
    // A draw has no mouse point of its own, so this reloads the position stored by the last click
    // or hover.
    InitMouseCoords(SELECTOR_DRAW);
    const PF_ParamDef* select = select_index_ < in_data_->num_params && params_ ? params_[select_index_] : nullptr;
    // The raw stored index is passed on; DrawGraphEditor checks it against the points.
    d.stored_selection = select ? select->u.sd.value : -1;
    std::copy(std::begin(colors_), std::end(colors_), d.colors.begin());
    d.mouse_x = mouse_.abs_x;
    d.mouse_y = mouse_.abs_y;
    d.rel_x = mouse_.rel_x;
    d.rel_y = mouse_.rel_y;
    d.alt_only = mouse_.modifiers == kGraphAltOnly;
    return DrawGraphEditor(d);
}
