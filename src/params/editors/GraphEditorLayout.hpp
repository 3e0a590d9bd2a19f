// The width-graph editor's geometry: where the graph area and the buttons lie inside the
// control's frame, where points and handle tips appear on the screen, the flattened curve
// the hover and click tests and the fill use, and the hit test of points and handles.
// Everything here is plain arithmetic on the editor's constants; nothing talks to the host.
#pragma once

#include <array>
#include <vector>

#include "ArbGraph.hpp"
#include "host_drawbot.h"

namespace graph_layout {
inline constexpr float kInset = 5.0f;           // graph area's left and top inside the frame
inline constexpr float kRightMargin = 35.0f;    // frame width minus graph width
inline constexpr float kBottomMargin = 30.0f;   // frame height minus graph height
inline constexpr float kPadding = 8.0f;         // between the graph and the buttons
inline constexpr float kUtilitySpacing = 5.0f;  // between two utility buttons
inline constexpr int kCurveSamples = 60;        // flattening, per segment
inline constexpr float kCurveHitDistance = 5.0f;
inline constexpr float kHandleHitRadius = 5.4f;
inline constexpr double kMarkerSize = 9.0;
inline constexpr double kPointHitMargin = 4.0;
inline constexpr float kHandleTipFactor = 0.45f;  // of the marker size
inline constexpr int kTangentButtons = 4;
inline constexpr int kUtilityButtons = 6;
inline constexpr int kMaxPointsForInsert = 128;
}  // namespace graph_layout

enum TANGENT_BUTTON_ID_E { TANGENT_MIRROR = 0, TANGENT_STRAIGHT = 1, TANGENT_AUTO = 2, TANGENT_DELETE = 3 };
enum UTILITY_BUTTON_ID_E {
    UTILITY_RESET = 0,
    UTILITY_ADD_N = 1,
    UTILITY_FLIP_X = 2,
    UTILITY_FLIP_Y = 3,
    UTILITY_DISTR_X = 4,
    UTILITY_DISTR_Y = 5,
};

// What a click or drag acts on; kept in the click's fourth continuation word.
enum GraphDragTarget : int { DRAG_NONE = 0, DRAG_IN_HANDLE = 1, DRAG_OUT_HANDLE = 2, DRAG_POINT = 3 };

struct GraphScreenPoint {
    double x;
    double y;
};

// The graph area inside the frame: left and top in by 5, width less 35 (never below 0),
// height less 30.
DRAWBOT_RectF32 GraphAreaOfFrame(const DRAWBOT_RectF32& frame);

// True when the area has a finite, positive width and height: only then do graph units
// and pixels convert into each other.
bool GraphAreaUsable(const DRAWBOT_RectF32& area);

// The four tangent buttons, relative to the graph area's top-left corner.
std::array<DRAWBOT_RectF32, graph_layout::kTangentButtons> GenerateTangentButtonRects(const DRAWBOT_RectF32& frame,
                                                                                     const DRAWBOT_RectF32& area);
// The six utility buttons under the graph, in panel pixels.
std::array<DRAWBOT_RectF32, graph_layout::kUtilityButtons> GenUtilityBtnRects(const DRAWBOT_RectF32& frame,
                                                                              const DRAWBOT_RectF32& area);

// A point's position on the screen (x and y clamped to the unit square), in panel pixels.
GraphScreenPoint PointOnScreen(const ArbGraphPt& p, const DRAWBOT_RectF32& area);

// The point at t of the cubic from a (control a + out) to b (control b + in); tangents zero.
PF_PathVertex EvaluateBezier(const PF_PathVertex& a, const PF_PathVertex& b, double t);
// Each segment's start and its n - 1 inner samples, then the last vertex; with n below 1
// or fewer than two vertices, a copy.
std::vector<PF_PathVertex> SimplifyBezierCurve(const std::vector<PF_PathVertex>& vertices, int n);
// Squared distance from p to the segment a-b, in single precision.
float pointToLineSegmentDistanceSquared(GraphScreenPoint p, GraphScreenPoint a, GraphScreenPoint b);
// The first segment of the polyline nearest to `mouse` within the hit distance, or -1.
int FindClosestLineSegment(const std::vector<PF_PathVertex>& polyline, GraphScreenPoint mouse);

// The points with x and y clamped to the unit square and, like the tangents, scaled to
// pixels of a graph area of this size (origin not added).
std::vector<ArbGraphPt> CopyArbVectorRelativeToScreenspace(const std::vector<ArbGraphPt>& points, double width,
                                                           double height);
std::vector<PF_PathVertex> ArbToStraightLine(const std::vector<ArbGraphPt>& points);

// The curve within the hit distance of the graph-relative mouse: the points scaled to the
// area, flattened and searched. False for an unusable area.
bool CurveNearMouse(const std::vector<ArbGraphPt>& points, const DRAWBOT_RectF32& area, GraphScreenPoint relative);

struct GraphHit {
    int index;   // the point hit, -1 for none
    int target;  // GraphDragTarget
};
// The selected point is tested first, then every point in index order; the first hit wins.
// `mouse` is in panel pixels. No hit in an unusable area.
GraphHit CalculateHandleHitTest(const std::vector<ArbGraphPt>& points, int selected, const DRAWBOT_RectF32& area,
                                GraphScreenPoint mouse);
