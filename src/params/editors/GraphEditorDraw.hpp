// The width-graph editor's drawing: the graph, curve, points, handles and tangent buttons
// are drawn with cairo into an image at twice the panel resolution (less for very large
// panels), which is composited into the panel; the utility buttons are then drawn with the
// host's drawing suites. Its pieces: the owner of one draw event's cairo image, the utility
// buttons' labels, the curve as a cairo path and the tangent buttons' icons.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ArbGraph.hpp"
#include "GraphEditorLayout.hpp"
#include "host_custom_ui.h"
#include "host_drawbot.h"
#include "host_effect.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

// One ARGB32 image and its cairo context for the time of one draw event.
class cairoContext {
public:
    cairoContext(int width, int height, PF_InData* in_data);
    ~cairoContext();
    cairoContext(const cairoContext&) = delete;
    cairoContext& operator=(const cairoContext&) = delete;

    bool ok() const { return ok_; }
    // cairo's out-of-memory status (1) for a missing surface or context, else the
    // surface's status when it has one, else the context's.
    int status() const;
    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    // The pattern is destroyed with the context.
    void own_pattern(cairo_pattern_t* pattern);

private:
    bool ok_ = false;
    bool owns_pattern_ = false;
    PF_InData* in_data_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    cairo_pattern_t* pattern_ = nullptr;
};

// The size of the editor's image of a control frame: twice the panel resolution, or less
// so that 4 x width x height stays within 16777216; ok is false when no image can be made.
struct GraphImageSize {
    float scale;
    double width, height;  // pixels
    bool ok;
};
GraphImageSize GraphImageSizeOf(const DRAWBOT_RectF32& frame);

struct ButtonLabel {
    std::string text;
    std::array<DRAWBOT_UTF16Char, 256> wide{};
};

// The six utility buttons' labels in button order, as the host's text drawing takes them.
struct ButtonManager {
    ButtonManager();
    void initializeLabels();
    std::array<ButtonLabel, graph_layout::kUtilityButtons> labels;
    std::array<const DRAWBOT_UTF16Char*, graph_layout::kUtilityButtons> pointers{};
};

// The curve through the points as a cairo path (move to the first, a cubic to each next);
// the caller strokes or fills it.
void DrawGraphLine(cairo_t* cr, const std::vector<ArbGraphPt>& points);
void DrawGraphLine(cairo_t* cr, const std::vector<PF_PathVertex>& points);

// Tangent-button icons, each in a 101-unit design box centred in the button at scale k.
void draw_vertex_icon(cairo_t* cr, const DRAWBOT_RectF32& r);
void draw_handle_connection(cairo_t* cr, const DRAWBOT_RectF32& r, bool curved);
void draw_letter_a(cairo_t* cr, const DRAWBOT_RectF32& r, double k);
void draw_trash_can_icon(cairo_t* cr, const DRAWBOT_RectF32& r, double k);

// What one draw event of the width-graph editor shows, read by the editor from its
// parameters and the sequence data's mouse.
struct GraphDrawing {
    PF_InData* in_data = nullptr;
    PF_OutData* out_data = nullptr;
    PF_EventExtra* event = nullptr;
    const PF_ParamDef* graph = nullptr;  // the graph parameter, whose value is drawn; none draws no points
    bool enabled = true;                 // a disabled control is drawn dimmed
    DRAWBOT_RectF32 frame{};             // the control frame
    DRAWBOT_RectF32 area{};              // its graph area
    A_long stored_selection = -1;        // "Graph Pt Select" as stored, checked against the points
    std::array<DRAWBOT_ColorRGBA, 3> colors{};  // host colours 1000, 2, 49
    double mouse_x = 0, mouse_y = 0;            // panel pixels
    double rel_x = 0, rel_y = 0;                // relative to the graph area
    bool alt_only = false;                      // Option/Alt alone is held
};

// Draws the editor for one draw event. Returns the image's errors; the utility buttons'
// are not reported.
PF_Err DrawGraphEditor(const GraphDrawing& drawing);

// Every point's handles, tips and marker, the selected one last (on top).
void DrawGraphPoints(cairo_t* cr, const std::vector<ArbGraphPt>& points, int selected, const DRAWBOT_ColorRGBA colors[3],
                     double size);

// One utility button with its label, in the editor's colours (swapped when highlighted).
PF_Err DrawGraphButton(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* event, const DRAWBOT_RectF32& rect,
                       bool highlighted, const DRAWBOT_UTF16Char* label, const DRAWBOT_ColorRGBA colors[3]);
