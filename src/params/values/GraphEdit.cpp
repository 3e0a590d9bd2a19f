#include "GraphEdit.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace {

// Samples per segment when looking for the curve point nearest to the mouse.
constexpr int kMouseSamplesPerSegment = 100;
// Coordinates closer to zero than this after a drag step snap to exactly zero.
constexpr double kSnapToZero = 0.001;
// An in-handle this close to horizontal makes the mirrored out-handle point right.
constexpr double kHorizontalAngle = 0.001;

GraphXY lerp(GraphXY a, GraphXY b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
GraphXY minus(GraphXY a, GraphXY b) { return {a.x - b.x, a.y - b.y}; }

GraphXY position(const ArbGraphPt& p) { return {p.vertex.x, p.vertex.y}; }

bool names_point(const std::vector<ArbGraphPt>& points, int index) {
    return index >= 0 && static_cast<size_t>(index) < points.size();
}

// Segment i runs from point i to point i + 1.
bool names_segment(const std::vector<ArbGraphPt>& points, int i) {
    return i >= 0 && static_cast<size_t>(i) + 1 < points.size();
}

void report_invalid_index(const char* operation) { std::printf("%s() error, invalid pt indexL\n", operation); }

// Both the effective tangent and the user handle.
void write_out_handle(ArbGraphPt& p, GraphXY h) {
    p.vertex.tan_out_x = p.user_out_x = h.x;
    p.vertex.tan_out_y = p.user_out_y = h.y;
}
void write_in_handle(ArbGraphPt& p, GraphXY h) {
    p.vertex.tan_in_x = p.user_in_x = h.x;
    p.vertex.tan_in_y = p.user_in_y = h.y;
}

ArbGraphPt make_point(GraphXY at, GraphXY in, GraphXY out, bool linear) {
    ArbGraphPt p{};
    p.vertex.x = at.x;
    p.vertex.y = at.y;
    write_in_handle(p, in);
    write_out_handle(p, out);
    p.reserved = -1;
    p.mirror = 1;
    p.in_dragged_last = 0;
    p.copy_x = at.x;
    p.copy_y = at.y;
    p.linear = linear ? 1 : 0;
    return p;
}

struct Segment {
    GraphXY p0, c1, c2, p3;
};

// The stored effective tangents, whatever the linear flag says.
Segment segment(const std::vector<ArbGraphPt>& points, size_t i) {
    const ArbGraphPt& a = points[i];
    const ArbGraphPt& b = points[i + 1];
    return {position(a),
            {a.vertex.x + a.vertex.tan_out_x, a.vertex.y + a.vertex.tan_out_y},
            {b.vertex.x + b.vertex.tan_in_x, b.vertex.y + b.vertex.tan_in_y},
            position(b)};
}

// Bernstein form of the cubic.
GraphXY evaluate(const Segment& s, double t) {
    const double mt = 1.0 - t;
    const double w0 = mt * mt * mt, w1 = 3.0 * mt * mt * t, w2 = 3.0 * mt * t * t, w3 = t * t * t;
    return {w0 * s.p0.x + w1 * s.c1.x + w2 * s.c2.x + w3 * s.p3.x,
            w0 * s.p0.y + w1 * s.c1.y + w2 * s.c2.y + w3 * s.p3.y};
}

bool usable_rect(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width > 0.0 && height > 0.0;
}

double snap(double v) { return std::abs(v) < kSnapToZero ? 0.0 : v; }

}  // namespace

BezierSplitResult SplitBezierCurve(double p0x, double p0y, double c1x, double c1y, double c2x, double c2y,
                                   double p3x, double p3y, double t) {
    const GraphXY p0{p0x, p0y}, c1{c1x, c1y}, c2{c2x, c2y}, p3{p3x, p3y};
    const GraphXY a = lerp(p0, c1, t), b = lerp(c1, c2, t), c = lerp(c2, p3, t);
    const GraphXY d = lerp(a, b, t), e = lerp(b, c, t);
    return {lerp(d, e, t), d, e, a, c};
}

int InsertNewPoint(std::vector<ArbGraphPt>& points, int i, const BezierSplitResult& split, bool linear) {
    if (!names_segment(points, i)) return -1;
    const GraphXY zero{0.0, 0.0};
    const ArbGraphPt inserted = make_point(split.point, linear ? zero : minus(split.new_in, split.point),
                                           linear ? zero : minus(split.new_out, split.point), linear);
    ArbGraphPt& start = points[i];
    write_out_handle(start, minus(split.start_out, position(start)));
    if (!linear) {
        ArbGraphPt& end = points[i + 1];
        write_in_handle(end, minus(split.end_in, position(end)));
    }
    points.insert(points.begin() + i + 1, inserted);
    return i + 1;
}

int InsertBezierPoint(std::vector<ArbGraphPt>& points, int i, double t) {
    // Written so that a NaN t is refused too.
    if (!(t > 0.0 && t < 1.0) || !names_segment(points, i)) return -1;
    const Segment s = segment(points, static_cast<size_t>(i));
    const BezierSplitResult split = SplitBezierCurve(s.p0.x, s.p0.y, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p3.x, s.p3.y, t);
    return InsertNewPoint(points, i, split, points[i].linear != 0);
}

int InsertBezierPointFromMouseCoords(std::vector<ArbGraphPt>& points, GraphXY mouse, double width, double height,
                                     double& t_out) {
    // Without a graph rectangle there is no screen distance to compare.
    if (points.size() < 2 || !usable_rect(width, height)) return -1;
    const double aspect = height / width;
    double best = std::numeric_limits<double>::infinity();
    int best_segment = -1;
    double best_t = 0.0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Segment s = segment(points, i);
        for (int n = 1; n < kMouseSamplesPerSegment; ++n) {
            const double t = n / static_cast<double>(kMouseSamplesPerSegment);
            const GraphXY p = evaluate(s, t);
            const double dx = p.x - mouse.x;
            const double dy = (p.y - mouse.y) * aspect;
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                best_segment = static_cast<int>(i);
                best_t = t;
            }
        }
    }
    // No sample at a finite distance (a mouse or points without a position): nothing to split.
    if (best_segment < 0) return -1;
    t_out = best_t;
    return InsertBezierPoint(points, best_segment, best_t);
}

void TangentDeletePt(std::vector<ArbGraphPt>& points, int index) {
    if (!names_point(points, index)) return report_invalid_index("TangentDeletePt");
    // A graph needs a start and an end; deleting below two points would leave a value
    // that no writer can store and no reader can draw.
    if (points.size() <= 2) return;
    points.erase(points.begin() + index);
}

void TangentChangePtMirrorState(std::vector<ArbGraphPt>& points, int index, double rect_width, double rect_height) {
    if (!names_point(points, index)) return report_invalid_index("TangentChangePtMirrorState");
    ArbGraphPt& p = points[index];
    const bool was_on = p.mirror != 0;
    p.mirror = was_on ? 0 : 1;
    // The handle dragged last leads.
    if (!was_on) MirrorHandles(p, p.in_dragged_last == 0, rect_width, rect_height);
}

void TangentDisableHandles(std::vector<ArbGraphPt>& points, int index) {
    if (!names_point(points, index)) return report_invalid_index("TangentDisableHandles");
    points[index].linear = points[index].linear != 0 ? 0 : 1;
}

void TangentSetAuto(std::vector<ArbGraphPt>& points, int index) {
    if (!names_point(points, index)) return report_invalid_index("TangentSetAuto");
    const size_t i = static_cast<size_t>(index);
    ArbGraphPt& p = points[i];
    const bool first = i == 0;
    const bool last = i + 1 == points.size();
    p.linear = 0;
    if (!first) points[i - 1].linear = 0;
    // Half the gap to each neighbour, horizontal; ApplyConstraints derives the tangents' x.
    p.user_out_x = last ? 0.0 : std::abs(points[i + 1].vertex.x - p.vertex.x) * 0.5;
    p.user_out_y = 0.0;
    p.user_in_x = first ? -0.0 : -std::abs(points[i - 1].vertex.x - p.vertex.x) * 0.5;
    p.user_in_y = 0.0;
    p.vertex.tan_in_y = 0.0;
    p.vertex.tan_out_y = 0.0;
}

void UtilityReset(std::vector<ArbGraphPt>& points) { points.assign(defaultGraph5.begin(), defaultGraph5.end()); }

namespace {

// Mirrors the shape-carrying fields of `src` left to right into `dst`: y is kept, the
// handles swap sides with x negated.
void flip_handles_x(const ArbGraphPt& src, ArbGraphPt& dst) {
    dst.vertex.y = src.vertex.y;
    dst.copy_y = src.copy_y;
    dst.vertex.tan_in_x = -src.vertex.tan_out_x;
    dst.vertex.tan_in_y = src.vertex.tan_out_y;
    dst.vertex.tan_out_x = -src.vertex.tan_in_x;
    dst.vertex.tan_out_y = src.vertex.tan_in_y;
    dst.user_in_x = -src.user_out_x;
    dst.user_in_y = src.user_out_y;
    dst.user_out_x = -src.user_in_x;
    dst.user_out_y = src.user_in_y;
}

}  // namespace

void UtilityFlipX(std::vector<ArbGraphPt>& points) {
    const size_t n = points.size();
    // A single point is both ends of the graph; there is nothing to mirror it onto.
    if (n < 2) return;
    const std::vector<ArbGraphPt> old = points;
    for (size_t i = 1; i + 1 < n; ++i) {
        const ArbGraphPt& src = old[n - 1 - i];
        flip_handles_x(src, points[i]);
        points[i].vertex.x = 1.0 - src.vertex.x;
        points[i].copy_x = 1.0 - src.copy_x;
    }
    // The ends keep their x; their unused handles (first in, last out) stay zero.
    flip_handles_x(old[n - 1], points[0]);
    points[0].vertex.tan_in_x = points[0].vertex.tan_in_y = 0.0;
    flip_handles_x(old[0], points[n - 1]);
    points[n - 1].vertex.tan_out_x = points[n - 1].vertex.tan_out_y = 0.0;
    // The straight flag belongs to the segment to the next point, and segment j of the
    // flipped graph is segment n - 2 - j of the old one.
    for (size_t j = 0; j + 1 < n; ++j) points[j].linear = old[n - 2 - j].linear;
}

void UtilityFlipY(std::vector<ArbGraphPt>& points) {
    for (ArbGraphPt& p : points) {
        p.vertex.y = 1.0 - p.vertex.y;
        p.copy_y = 1.0 - p.copy_y;
        p.vertex.tan_in_y = -p.vertex.tan_in_y;
        p.vertex.tan_out_y = -p.vertex.tan_out_y;
        p.user_in_y = -p.user_in_y;
        p.user_out_y = -p.user_out_y;
    }
}

void UtilityDistX(std::vector<ArbGraphPt>& points) {
    // One point has no spacing (and i / (n - 1) would divide by zero).
    if (points.size() < 2) return;
    const double last = static_cast<double>(points.size() - 1);
    for (size_t i = 0; i < points.size(); ++i) points[i].vertex.x = points[i].copy_x = static_cast<double>(i) / last;
}

void UtilityDistY(std::vector<ArbGraphPt>& points) {
    if (points.size() < 2) return;
    const double last = static_cast<double>(points.size() - 1);
    for (size_t i = 0; i < points.size(); ++i) points[i].vertex.y = points[i].copy_y = static_cast<double>(i) / last;
}

bool UtilityDeletePoint(std::vector<ArbGraphPt>& points, int& selected) {
    if (selected <= 0 || static_cast<size_t>(selected) + 1 >= points.size()) return false;
    points.erase(points.begin() + selected);
    selected = -1;
    return true;
}

void MirrorHandles(ArbGraphPt& point, bool from_out, double rect_width, double rect_height) {
    // Angles are those seen on the screen; without a screen there are none.
    if (!usable_rect(rect_width, rect_height)) return;
    const double k = rect_height / rect_width;
    PF_PathVertex& v = point.vertex;
    auto screen_length = [k](double x, double y) { return std::sqrt(x * x + (y * k) * (y * k)); };
    if (from_out) {
        const double a = std::atan2(v.tan_out_y * k, v.tan_out_x);
        const double length = screen_length(v.tan_in_x, v.tan_in_y);
        const double user_length = screen_length(point.user_in_x, point.user_in_y);
        v.tan_in_x = -length * std::cos(a);
        v.tan_in_y = -length * std::sin(a) / k;
        point.user_in_x = -user_length * std::cos(a);
        point.user_in_y = -user_length * std::sin(a) / k;
        return;
    }
    const double a = std::atan2(v.tan_in_y * k, v.tan_in_x);
    const double length = screen_length(v.tan_out_x, v.tan_out_y);
    const double user_length = screen_length(point.user_out_x, point.user_out_y);
    // A horizontal in-handle, even one pointing the wrong way, sends the out-handle right.
    const bool horizontal =
        std::abs(a) < kHorizontalAngle || std::abs(std::numbers::pi - std::abs(a)) < kHorizontalAngle;
    v.tan_out_x = horizontal ? length : -length * std::cos(a);
    v.tan_out_y = -length * std::sin(a) / k;
    point.user_out_x = horizontal ? user_length : -user_length * std::cos(a);
    point.user_out_y = -user_length * std::sin(a) / k;
}

void ConstrainHandles(ArbGraphPt& point, GraphXY delta, Constraints& c) {
    double& hx = c.out_handle ? point.vertex.tan_out_x : point.vertex.tan_in_x;
    double& hy = c.out_handle ? point.vertex.tan_out_y : point.vertex.tan_in_y;
    double& ux = c.out_handle ? point.user_out_x : point.user_in_x;
    double& uy = c.out_handle ? point.user_out_y : point.user_in_y;
    const double px = c.point_vertex.x;
    const double py = c.point_vertex.y;
    const double nx = c.neighbour_vertex.x;

    // A motion that is not a number (a graph rectangle without size) moves nothing.
    const double dx = std::isfinite(delta.x) ? delta.x : 0.0;
    const double dy = std::isfinite(delta.y) ? delta.y : 0.0;
    hx += dx;
    hy += dy;
    ux += dx;
    uy += dy;

    // The tip stays between the point and its neighbour in x.
    auto clamp_x = [&](double value, double stop) {
        hx = ux = value;
        c.handle_x_clamped = true;
        c.stop_x = stop;
    };
    if (c.out_handle) {
        if (hx < 0.0) {
            clamp_x(0.0, px);
        } else if (px + hx > nx) {
            clamp_x(nx - px, nx);
        }
    } else {
        if (hx > 0.0) {
            clamp_x(0.0, px);
        } else if (px + hx < nx) {
            clamp_x(nx - px, nx);
        }
    }
    // And inside the unit square in y.
    if (py + hy < 0.0) {
        hy = uy = -py;
        c.handle_y_clamped = true;
        c.stop_y = 0.0;
    } else if (py + hy > 1.0) {
        hy = uy = 1.0 - py;
        c.handle_y_clamped = true;
        c.stop_y = 1.0;
    }

    for (double* v : {&point.vertex.x, &point.vertex.y, &point.vertex.tan_in_x, &point.vertex.tan_in_y,
                      &point.vertex.tan_out_x, &point.vertex.tan_out_y, &point.copy_x, &point.copy_y,
                      &point.user_in_x, &point.user_in_y, &point.user_out_x, &point.user_out_y}) {
        *v = snap(*v);
    }
}
