// Caps and joins of the flat pen: plain triangles drawn whole in one gradient colour.
#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "curve.hpp"
#include "flat_pen_patch.hpp"
#include "records.hpp"

namespace renderer {

// One end or corner of a flat stroke, as caps and joins see it.
struct LineCapInfo {
    glm::dvec2 point{0.0};      // the end or corner point
    glm::dvec2 direction{0.0};  // unit, out of the stroke: backwards at a start, forwards at an end
    double half_width = 0.0;
    // How much the edge through point ± half_width·perp(direction) moves away from the
    // centre line per unit of distance along direction.
    double positive_side_slope = 0.0;
    double negative_side_slope = 0.0;
};

// The end of the stroke at a, the stroke running from a into the segment a→b. slope is the
// profile's half-width change per unit of arc length moving outwards (away from b); fallback
// is the side ratio used where the bend correction cannot be measured. Empty when the
// segment has no start tangent.
std::optional<LineCapInfo> try_get_start_line_cap_info(double half_width, double slope, const PathVertex2& a,
                                                       const PathVertex2& b, double tolerance, double fallback);

// The start and the end of a whole piece; every member NaN when no segment has a tangent.
LineCapInfo get_start_line_cap_info(const std::vector<PathVertex2>& vertices,
                                    const std::vector<PathVertex2>& profile, double tolerance);
LineCapInfo get_end_line_cap_info(const std::vector<PathVertex2>& vertices,
                                  const std::vector<PathVertex2>& profile, double tolerance);

// Unit normal at the curve's end as the width-aware flattener forms it: its end tangent, else
// the reversed half second derivative (the direction it arrives from at a stationary end),
// else c3, turned a quarter. Empty when none is usable.
std::optional<glm::dvec2> curve_end_normal(const CubicCurve& curve);

// The parameter in (0, 1) up to which the curve's offset edges at ± half_width stay straight
// within tolerance; NaN when the curve has no usable tangent there.
double travel_until_tolerance(const CubicCurve& curve, double half_width, double tolerance);

void triangulate_line_projecting_cap(const LineCapInfo& info, double t, double cap_limit,
                                     std::vector<LineVertex>& vertices, std::vector<BilinearPatch>& patches);

void triangulate_line_round_cap(const LineCapInfo& info, double t, double cap_limit, double tolerance,
                                std::vector<LineVertex>& vertices, std::vector<BilinearPatch>& patches);

// incoming: the incoming segment seen backwards from the corner (its direction points
// forwards through the corner); outgoing: the outgoing segment (direction backwards).
void triangulate_line_line_join(const LineCapInfo& incoming, const LineCapInfo& outgoing, double t,
                                LineJoin join, double join_limit, double tolerance,
                                std::vector<LineVertex>& vertices, std::vector<BilinearPatch>& patches);

}  // namespace renderer
