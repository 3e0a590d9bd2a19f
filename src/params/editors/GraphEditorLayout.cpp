/*
 * Turns the editor's frame and points into screen geometry: the graph area and button rectangles,
 * point and handle positions, a flattened curve, and the hit tests. CurveNearMouse scales the
 * points to the area's pixels without adding its origin, flattens each segment into 60 straight
 * pieces and searches them with a graph-relative mouse. CalculateHandleHitTest instead places
 * points with PointOnScreen, which adds the area's origin, so its mouse is in panel pixels.
 * Callers should pass the area through GraphAreaUsable first; both tests already do.
 */
#include "GraphEditorLayout.hpp"

#include <algorithm>
#include <cmath>

using namespace graph_layout;

// Example: a frame at (10, 20) sized 200 x 100 gives an area at (15, 25) sized 165 x 70. Height is
// not clamped, so a frame under 30 high gives a negative height, which GraphAreaUsable rejects.
DRAWBOT_RectF32 GraphAreaOfFrame(const DRAWBOT_RectF32& frame) {
    return {frame.left + kInset, frame.top + kInset, std::max(0.0f, frame.width - kRightMargin),
            frame.height - kBottomMargin};
}

bool GraphAreaUsable(const DRAWBOT_RectF32& area) {
    return std::isfinite(area.left) && std::isfinite(area.top) && std::isfinite(area.width) &&
           std::isfinite(area.height) && area.width > 0.0f && area.height > 0.0f;
}

std::array<DRAWBOT_RectF32, kTangentButtons> GenerateTangentButtonRects(const DRAWBOT_RectF32& frame,
                                                                       const DRAWBOT_RectF32& area) {
    // The side is what is left of the frame width after the graph, the padding and the inset plus
    // one. With a 200-wide frame it is 200 - 165 - 8 - 6 = 21, and the buttons sit at x 173, y 0,
    // 29, 58 and 87.
    const float side = frame.width - area.width - kPadding - (kInset + 1.0f);
    std::array<DRAWBOT_RectF32, kTangentButtons> rects{};
    for (int i = 0; i < kTangentButtons; ++i)
        rects[i] = {area.width + kPadding, static_cast<float>(i) * (side + kPadding), side, side};
    return rects;
}

std::array<DRAWBOT_RectF32, kUtilityButtons> GenUtilityBtnRects(const DRAWBOT_RectF32& frame,
                                                                const DRAWBOT_RectF32& area) {
    // Five gaps of 5 are shared out first: for a 165-wide area each button is (165 - 25) / 6 ≈
    // 23.3 wide. A 100-high frame gives h = 100 - 70 - 14 = 16, and top = 20 + 100 - 16 - 1 = 103,
    // so the row ends one pixel above the frame's bottom.
    const float w = (area.width - kUtilitySpacing * (kUtilityButtons - 1)) / kUtilityButtons;
    const float h = frame.height - area.height - kPadding - (kInset + 1.0f);
    const float top = frame.top + frame.height - h - 1.0f;
    std::array<DRAWBOT_RectF32, kUtilityButtons> rects{};
    for (int i = 0; i < kUtilityButtons; ++i)
        rects[i] = {area.left + static_cast<float>(i) * (kUtilitySpacing + w), top, w, h};
    return rects;
}

// Only the vertex is clamped; handle tips built from it by adding tangents can fall outside the
// area.
GraphScreenPoint PointOnScreen(const ArbGraphPt& p, const DRAWBOT_RectF32& area) {
    return {std::clamp(p.vertex.x, 0.0, 1.0) * area.width + area.left,
            std::clamp(p.vertex.y, 0.0, 1.0) * area.height + area.top};
}

PF_PathVertex EvaluateBezier(const PF_PathVertex& a, const PF_PathVertex& b, double t) {
    const double mt = 1.0 - t;
    // Cubic Bernstein weights with the control points a + tan_out and b + tan_in: t = 0 gives a, t
    // = 1 gives b.
    const double w0 = mt * mt * mt, w1 = 3.0 * mt * mt * t, w2 = 3.0 * mt * t * t, w3 = t * t * t;
    PF_PathVertex v{};
    v.x = w0 * a.x + w1 * (a.x + a.tan_out_x) + w2 * (b.x + b.tan_in_x) + w3 * b.x;
    v.y = w0 * a.y + w1 * (a.y + a.tan_out_y) + w2 * (b.y + b.tan_in_y) + w3 * b.y;
    return v;
}

std::vector<PF_PathVertex> SimplifyBezierCurve(const std::vector<PF_PathVertex>& vertices, int n) {
    if (n < 1 || vertices.size() < 2) return vertices;
    std::vector<PF_PathVertex> out;
    // One start plus n - 1 samples per segment, then the last vertex: for 3 vertices and n = 60,
    // that is 2 × 60 + 1 = 121.
    out.reserve((vertices.size() - 1) * static_cast<size_t>(n) + 1);
    for (size_t i = 0; i + 1 < vertices.size(); ++i) {
        PF_PathVertex start{};
        start.x = vertices[i].x;
        start.y = vertices[i].y;
        out.push_back(start);
        for (int j = 1; j < n; ++j)
            out.push_back(EvaluateBezier(vertices[i], vertices[i + 1], static_cast<double>(j) / n));
    }
    PF_PathVertex last{};
    last.x = vertices.back().x;
    last.y = vertices.back().y;
    out.push_back(last);
    return out;
}

float pointToLineSegmentDistanceSquared(GraphScreenPoint p, GraphScreenPoint a, GraphScreenPoint b) {
    const float px = static_cast<float>(p.x), py = static_cast<float>(p.y);
    const float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
    const float abx = static_cast<float>(b.x) - ax, aby = static_cast<float>(b.y) - ay;
    const float length2 = abx * abx + aby * aby;
    float cx = ax, cy = ay;
    if (length2 != 0.0f) {
        // Clamping t to [0, 1] measures to the nearest point of the segment rather than the
        // infinite line. A zero-length segment skips this, so the distance is to a.
        const float t = std::clamp(((px - ax) * abx + (py - ay) * aby) / length2, 0.0f, 1.0f);
        cx = ax + t * abx;
        cy = ay + t * aby;
    }
    const float dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy;
}

int FindClosestLineSegment(const std::vector<PF_PathVertex>& polyline, GraphScreenPoint mouse) {
    if (polyline.size() < 2) return -1;
    // Squared limit: 25, a radius of 5 pixels.
    const float limit = kCurveHitDistance * kCurveHitDistance;
    int best = -1;
    float best_d = 0.0f;
    for (size_t i = 0; i + 1 < polyline.size(); ++i) {
        const float d = pointToLineSegmentDistanceSquared(mouse, {polyline[i].x, polyline[i].y},
                                                          {polyline[i + 1].x, polyline[i + 1].y});
        // The strict < keeps the earlier segment when two are equally near.
        if (d <= limit && (best < 0 || d < best_d)) {
            best = static_cast<int>(i);
            best_d = d;
        }
    }
    return best;
}

std::vector<ArbGraphPt> CopyArbVectorRelativeToScreenspace(const std::vector<ArbGraphPt>& points, double width,
                                                           double height) {
    std::vector<ArbGraphPt> out = points;
    for (ArbGraphPt& p : out) {
        PF_PathVertex& v = p.vertex;
        v.x = std::clamp(v.x, 0.0, 1.0) * width;
        v.y = std::clamp(v.y, 0.0, 1.0) * height;
        // Tangents are offsets, so they are scaled but not clamped.
        v.tan_in_x *= width;
        v.tan_in_y *= height;
        v.tan_out_x *= width;
        v.tan_out_y *= height;
    }
    return out;
}

std::vector<PF_PathVertex> ArbToStraightLine(const std::vector<ArbGraphPt>& points) {
    std::vector<PF_PathVertex> vertices;
    vertices.reserve(points.size());
    for (const ArbGraphPt& p : points) vertices.push_back(p.vertex);
    return SimplifyBezierCurve(vertices, kCurveSamples);
}

bool CurveNearMouse(const std::vector<ArbGraphPt>& points, const DRAWBOT_RectF32& area, GraphScreenPoint relative) {
    if (!GraphAreaUsable(area)) return false;
    const std::vector<PF_PathVertex> line =
        ArbToStraightLine(CopyArbVectorRelativeToScreenspace(points, area.width, area.height));
    return FindClosestLineSegment(line, relative) >= 0;
}

namespace {

bool within(GraphScreenPoint a, GraphScreenPoint b, double radius) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= radius * radius;
}

// DRAG_NONE when point i is not hit.
int hit_one(const std::vector<ArbGraphPt>& points, size_t i, const DRAWBOT_RectF32& area, GraphScreenPoint mouse) {
    const ArbGraphPt& p = points[i];
    const GraphScreenPoint at = PointOnScreen(p, area);
    const double half = (kMarkerSize + kPointHitMargin) / 2.0;
    // The point's box is a square of half-side (9 + 4) / 2 = 6.5 pixels; it is tested before the
    // handles, so a handle lying over its own marker cannot be grabbed.
    if (std::abs(mouse.x - at.x) <= half && std::abs(mouse.y - at.y) <= half) return DRAG_POINT;
    // A point after a linear one has no in-handle to hit, and a linear point has no out-handle.
    const bool previous_linear = i > 0 && points[i - 1].linear != 0;
    if (!previous_linear) {
        const GraphScreenPoint tip{at.x + p.vertex.tan_in_x * area.width, at.y + p.vertex.tan_in_y * area.height};
        if (within(mouse, tip, kHandleHitRadius)) return DRAG_IN_HANDLE;
    }
    if (p.linear != 0) return DRAG_NONE;
    const GraphScreenPoint tip{at.x + p.vertex.tan_out_x * area.width, at.y + p.vertex.tan_out_y * area.height};
    return within(mouse, tip, kHandleHitRadius) ? DRAG_OUT_HANDLE : DRAG_NONE;
}

}  // namespace

GraphHit CalculateHandleHitTest(const std::vector<ArbGraphPt>& points, int selected, const DRAWBOT_RectF32& area,
                                GraphScreenPoint mouse) {
    if (!GraphAreaUsable(area)) return {-1, DRAG_NONE};
    const bool has_selection = selected >= 0 && static_cast<size_t>(selected) < points.size();
    if (has_selection) {
        // hit_one returns DRAG_NONE (0) for a miss, which reads as false here. Testing the
        // selected point first lets its handles win over a neighbour's that overlap them.
        if (const int target = hit_one(points, static_cast<size_t>(selected), area, mouse))
            return {selected, target};
    }
    for (size_t i = 0; i < points.size(); ++i) {
        // Skipped because it was already tested above.
        if (has_selection && static_cast<int>(i) == selected) continue;
        if (const int target = hit_one(points, i, area, mouse)) return {static_cast<int>(i), target};
    }
    return {-1, DRAG_NONE};
}
