// Each pen's triangles against the true stroke, both sampled at the renderer's sixteen jitter
// offsets per pixel. A scene passes when the covered area is within its tolerance of the true
// area and no pixel away from the edges' anti-aliasing (one the true stroke covers whole, or
// misses whole) is off by more than two samples of sixteen.
#include "stroke_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "stroke_corpus.hpp"

namespace {

using namespace stroke_reference;
using glm::dvec2;
using renderer::LineCap;
using renderer::LineJoin;
using renderer::PathVertex2;

constexpr double kPi = std::numbers::pi;
// Pixels off by at most two samples of sixteen away from the edges.
constexpr double kPixelSlack = 2.0 / 16.0;

PathVertex2 corner(dvec2 p) { return {p, p, p}; }

std::vector<PathVertex2> polyline(std::initializer_list<dvec2> points) {
    std::vector<PathVertex2> v;
    for (dvec2 p : points) v.push_back(corner(p));
    return v;
}

// A closed circle of four cubic arcs, its first vertex repeated last as the host gives it.
std::vector<PathVertex2> circle(dvec2 c, double r) {
    const double k = 0.5522847498 * r;
    std::vector<PathVertex2> v;
    for (int i = 0; i <= 4; ++i) {
        const double a = i * kPi / 2.0;
        const dvec2 p = c + r * dvec2(std::cos(a), std::sin(a));
        const dvec2 t = k * dvec2(-std::sin(a), std::cos(a));
        v.push_back({p, p - t, p + t});
    }
    return v;
}

std::vector<PathVertex2> cubic(dvec2 p0, dvec2 p1, dvec2 p2, dvec2 p3) {
    return {{p0, p0, p1}, {p3, p2, p3}};
}

struct Case {
    Scene scene;
    Pen pen;
    double area_tolerance;  // relative
};

std::string pen_name(Pen pen) { return pen == Pen::Round ? "round" : "flat"; }

renderer::StrokeStyle style(LineCap cap, LineJoin join, double join_limit = 4.0) { return {cap, 4.0, join, join_limit}; }

// Area tolerance by width: the polygons may stray by the sweep or edge tolerance (0.05 pixel
// at the default path tolerance) on each side, a larger share of a thin line's area.
double area_tolerance(double width) { return width <= 1.0 ? 0.05 : width <= 3.0 ? 0.02 : 0.01; }

std::vector<Case> scenes() {
    std::vector<Case> out;
    auto add = [&](Scene s, Pen pen, double tolerance) {
        s.name += "_" + pen_name(pen);
        out.push_back({s, pen, tolerance});
    };
    const LineJoin joins[] = {LineJoin::Miter, LineJoin::Bevel, LineJoin::Round};
    const char* join_names[] = {"miter", "bevel", "round"};

    // Straight lines at several angles and widths.
    for (double width : {1.0, 3.0, 12.0, 40.0}) {
        for (double degrees : {0.0, 30.0, 45.0, 77.0}) {
            const double a = degrees * kPi / 180.0;
            const dvec2 c(40, 40), d = 25.0 * dvec2(std::cos(a), std::sin(a));
            Scene s{"line_w" + std::to_string(int(width)) + "_a" + std::to_string(int(degrees)), polyline({c - d, c + d})};
            s.width = width;
            add(s, Pen::Round, area_tolerance(width));
            s.style = style(LineCap::Butt, LineJoin::Miter);
            add(s, Pen::Flat, area_tolerance(width));
            s.name += "_projecting";
            s.style = style(LineCap::Projecting, LineJoin::Miter);
            add(s, Pen::Flat, area_tolerance(width));
        }
    }
    // Curves.
    for (double width : {3.0, 12.0}) {
        Scene s{"s_curve_w" + std::to_string(int(width)), cubic({10, 60}, {40, -20}, {60, 110}, {90, 30})};
        s.width = width;
        add(s, Pen::Round, area_tolerance(width));
        s.style = style(LineCap::Round, LineJoin::Round);
        add(s, Pen::Flat, area_tolerance(width));
    }
    // Corners of 90°, 150° and 10° between the two legs, with each join.
    for (double degrees : {90.0, 150.0, 10.0}) {
        const double a = degrees * kPi / 180.0;
        const dvec2 v(30, 50), leg_in(1, 0), leg_out(std::cos(a), -std::sin(a));
        for (int j = 0; j < 3; ++j) {
            Scene s{"corner" + std::to_string(int(degrees)) + "_" + join_names[j],
                    polyline({v + 50.0 * leg_in, v, v + 50.0 * leg_out})};
            s.width = 12.0;
            s.style = style(LineCap::Butt, joins[j], 12.0);
            add(s, Pen::Flat, 0.01);
            if (joins[j] == LineJoin::Round) add(s, Pen::Round, 0.01);
        }
    }
    // Closed paths whose closing vertex repeats the first.
    for (int j = 0; j < 3; ++j) {
        Scene s{std::string("closed_square_") + join_names[j], polyline({{20, 20}, {70, 20}, {70, 70}, {20, 70}, {20, 20}})};
        s.closed = true;
        s.width = 12.0;
        s.style = style(LineCap::Butt, joins[j]);
        add(s, Pen::Flat, 0.01);
        if (joins[j] == LineJoin::Round) add(s, Pen::Round, 0.01);
    }
    // The same square with its closing corner doubled (a zero-length closing segment before
    // the host's own repeat of the first vertex), and a corner doubled inside a path.
    for (int j = 0; j < 3; ++j) {
        Scene s{std::string("closed_square_doubled_") + join_names[j],
                polyline({{20, 20}, {70, 20}, {70, 70}, {20, 70}, {20, 20}, {20, 20}})};
        s.closed = true;
        s.width = 12.0;
        s.style = style(LineCap::Butt, joins[j]);
        add(s, Pen::Flat, 0.01);
        if (joins[j] == LineJoin::Round) add(s, Pen::Round, 0.01);
        Scene t{std::string("corner90_doubled_") + join_names[j], polyline({{20, 20}, {70, 20}, {70, 20}, {70, 70}})};
        t.width = 12.0;
        t.style = style(LineCap::Butt, joins[j]);
        add(t, Pen::Flat, 0.01);
    }
    {
        Scene s{"closed_triangle_miter", polyline({{20, 80}, {50, 20}, {80, 80}, {20, 80}})};
        s.closed = true;
        s.width = 8.0;
        s.style = style(LineCap::Butt, LineJoin::Miter);
        add(s, Pen::Flat, 0.01);
        s.name = "closed_triangle_round";
        s.style = style(LineCap::Butt, LineJoin::Round);
        add(s, Pen::Round, 0.01);
    }
    // A closed path smaller than the width: a disc without a hole.
    for (double width : {40.0, 12.0}) {
        Scene s{"closed_circle_r10_w" + std::to_string(int(width)), circle({40, 40}, 10)};
        s.closed = true;
        s.width = width;
        add(s, Pen::Round, 0.01);
        s.style = style(LineCap::Butt, LineJoin::Round);
        add(s, Pen::Flat, 0.01);
    }
    // A cusp, and the straight cubic that runs past its end, turns, runs back past its start
    // and turns again.
    for (double width : {12.0, 40.0}) {
        Scene s{"cusp_w" + std::to_string(int(width)), cubic({20, 70}, {80, 10}, {20, 10}, {80, 70})};
        s.width = width;
        add(s, Pen::Round, 0.01);
        s.style = style(LineCap::Butt, LineJoin::Miter);
        add(s, Pen::Flat, 0.01);
        Scene t{"two_turns_w" + std::to_string(int(width)), cubic({50, 40}, {150, 40}, {-20, 40}, {80, 40})};
        t.width = width;
        add(t, Pen::Round, 0.01);
        t.style = style(LineCap::Butt, LineJoin::Miter);
        add(t, Pen::Flat, 0.01);
    }
    return out;
}

std::string corpus_path() { return std::string(ZARNIC_CORPUS_DIR) + "/hard-strokes.json"; }

// The corpus cases that fit a small frame with finite numbers, each as given (cap, join, limit).
std::vector<Case> corpus_scenes() {
    std::vector<Case> out;
    for (const CorpusCase& c : load_stroke_corpus(corpus_path())) {
        if (!std::isfinite(c.width) || !(c.width >= 1.0) || c.width > 100.0 || c.dash) continue;
        Scene s{"corpus_" + c.name, corpus_path_vertices(c)};
        bool finite = true;
        dvec2 lo(1e300), hi(-1e300);
        for (const PathVertex2& v : s.vertices) {
            for (dvec2 p : {v.point, v.in, v.out}) {
                finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
        }
        if (!finite || hi.x - lo.x > 300.0 || hi.y - lo.y > 300.0) continue;
        s.closed = c.closed;
        s.width = c.width;
        s.tolerances.path = std::max(c.tolerance.value_or(0.1), 0.01);
        const LineJoin join = c.join == "bevel" ? LineJoin::Bevel : c.join == "round" ? LineJoin::Round : LineJoin::Miter;
        const LineCap cap = c.cap == "round" ? LineCap::Round : c.cap == "projecting" ? LineCap::Projecting : LineCap::Butt;
        s.style = style(LineCap::Round, LineJoin::Round);
        out.push_back({s, Pen::Round, area_tolerance(c.width)});
        out.back().scene.name += "_round";
        s.style = style(cap, join, c.miter_limit.value_or(4.0));
        out.push_back({s, Pen::Flat, area_tolerance(c.width)});
        out.back().scene.name += "_flat";
    }
    return out;
}

class StrokeReference : public testing::TestWithParam<Case> {};

TEST_P(StrokeReference, PenDrawsTheTrueStroke) {
    const Case& c = GetParam();
    const Comparison r = compare_scene(c.scene, c.pen);
    std::printf("[reference] %-48s area %+7.3f%%  short %5.3f  excess %5.3f\n", c.scene.name.c_str(),
                100.0 * r.area_difference, r.worst_shortfall, r.worst_excess);
    ASSERT_GT(r.reference_area, 0.0);
    EXPECT_LE(std::abs(r.area_difference), c.area_tolerance) << "pen " << r.pen_area << " true " << r.reference_area;
    EXPECT_LE(r.worst_shortfall, kPixelSlack);
    EXPECT_LE(r.worst_excess, kPixelSlack);
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.scene.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, StrokeReference, testing::ValuesIn(scenes()), case_name);
INSTANTIATE_TEST_SUITE_P(Corpus, StrokeReference, testing::ValuesIn(corpus_scenes()), case_name);

}  // namespace
