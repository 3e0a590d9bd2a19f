// The editing operations of the width graph: splitting segments, the tangent and
// utility buttons, handle mirroring and the clamp of one handle-drag step. Each works in
// place on the points and knows nothing of the host.
#pragma once

#include <vector>

#include "ArbGraph.hpp"
#include "host_effect.h"

// A position or offset in graph units.
struct GraphXY {
    double x;
    double y;
};

// De Casteljau split of one cubic segment; all absolute positions.
struct BezierSplitResult {
    GraphXY point;      // on the curve
    GraphXY new_in;     // the new point's in-control
    GraphXY new_out;    // the new point's out-control
    GraphXY start_out;  // the segment start's new out-control
    GraphXY end_in;     // the segment end's new in-control
};

// The state of one handle-drag step; zeroed by the editor before each step.
struct Constraints {
    bool point_x_clamped;
    bool clamped_against_left;
    bool handle_x_clamped;
    bool handle_y_clamped;
    double point_clamped_x;
    double unused;
    double stop_x;  // where the handle's tip was stopped in x
    double stop_y;  // where it was stopped in y: 0 or 1
    PF_PathVertex point_vertex;      // the dragged point before the step
    PF_PathVertex neighbour_vertex;  // the neighbour on the dragged handle's side
    bool out_handle;                 // the dragged handle is the out-handle
};

BezierSplitResult SplitBezierCurve(double p0x, double p0y, double c1x, double c1y, double c2x, double c2y,
                                   double p3x, double p3y, double t);

// Inserts the split's point after point i; returns its index i + 1, or -1 (nothing
// changed) when there is no segment i.
int InsertNewPoint(std::vector<ArbGraphPt>& points, int i, const BezierSplitResult& split, bool linear);

// Splits segment i at t (strictly between 0 and 1); returns the new point's index or -1.
int InsertBezierPoint(std::vector<ArbGraphPt>& points, int i, double t);

// Splits the segment nearest to `mouse` (graph units; distances as seen on a graph
// rectangle of the given pixel size) at the nearest of the samples t = 1/100 .. 99/100.
// Returns the new point's index and writes t, or -1 with nothing changed.
int InsertBezierPointFromMouseCoords(std::vector<ArbGraphPt>& points, GraphXY mouse, double width, double height,
                                     double& t_out);

// The tangent buttons. An index that names no point prints a line and changes nothing.
void TangentDeletePt(std::vector<ArbGraphPt>& points, int index);
void TangentChangePtMirrorState(std::vector<ArbGraphPt>& points, int index, double rect_width, double rect_height);
void TangentDisableHandles(std::vector<ArbGraphPt>& points, int index);
void TangentSetAuto(std::vector<ArbGraphPt>& points, int index);

// The utility buttons.
void UtilityReset(std::vector<ArbGraphPt>& points);
void UtilityFlipX(std::vector<ArbGraphPt>& points);
void UtilityFlipY(std::vector<ArbGraphPt>& points);
void UtilityDistX(std::vector<ArbGraphPt>& points);
void UtilityDistY(std::vector<ArbGraphPt>& points);
// Deletes the selected inner point and clears the selection; false (nothing changed)
// for the end points or no selection.
bool UtilityDeletePoint(std::vector<ArbGraphPt>& points, int& selected);

// Turns one handle opposite the other (from_out: the out-handle leads), each keeping its
// own length as seen on a graph rectangle of the given pixel size.
void MirrorHandles(ArbGraphPt& point, bool from_out, double rect_width, double rect_height);

// One drag step of a handle by `delta` (graph units), clamped between the point and its
// neighbour in x and inside the unit square in y.
void ConstrainHandles(ArbGraphPt& point, GraphXY delta, Constraints& constraints);
