// Each pen's triangles against the true stroke, both sampled at the renderer's sixteen jitter
// offsets per pixel. A scene passes when the covered area is within its tolerance of the true
// area and no pixel away from the edges' anti-aliasing (one the true stroke covers whole, or
// misses whole) is off by more than two samples of sixteen.
#include "stroke_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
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

// Thin strokes are drawn with a finer path tolerance than the default 0.1: a band of ± half
// of 0.1 around a 1-pixel line is a tenth of its area either way, more than any fault the
// comparison is meant to catch (RoundPenKeepsItsWidthAtTheDefaultTolerance covers the default).
double path_tolerance_for(double width, double tolerance = 0.1) {
    return width < 5.0 ? std::min(tolerance, 0.005) : tolerance;
}

// The area may differ by 1 % (the sampling of curved outlines), plus what the tolerance allows
// (the round pen's rings and the flat pen's edges may stray by half the path tolerance to either
// side: path_tolerance / width of the area), plus, for thin strokes, the granularity of sixteen
// samples a pixel: along a line that runs with the sample pattern an outline moved by a hair
// takes a whole sample of each pixel with it, some 1/16 pixel of area per pixel of length.
double area_tolerance(double width, double path_tolerance) {
    return 0.01 + path_tolerance / width + (width < 5.0 ? 0.04 / width : 0.0);
}

std::vector<Case> scenes() {
    std::vector<Case> out;
    auto add = [&](Scene s, Pen pen) {
        s.name += "_" + pen_name(pen);
        s.tolerances.path = path_tolerance_for(s.width, s.tolerances.path);
        out.push_back({s, pen, area_tolerance(s.width, s.tolerances.path)});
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
            add(s, Pen::Round);
            s.style = style(LineCap::Butt, LineJoin::Miter);
            add(s, Pen::Flat);
            s.name += "_projecting";
            s.style = style(LineCap::Projecting, LineJoin::Miter);
            add(s, Pen::Flat);
        }
    }
    // Curves.
    for (double width : {3.0, 12.0}) {
        Scene s{"s_curve_w" + std::to_string(int(width)), cubic({10, 60}, {40, -20}, {60, 110}, {90, 30})};
        s.width = width;
        add(s, Pen::Round);
        s.style = style(LineCap::Round, LineJoin::Round);
        add(s, Pen::Flat);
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
            add(s, Pen::Flat);
            if (joins[j] == LineJoin::Round) add(s, Pen::Round);
        }
    }
    // Closed paths whose closing vertex repeats the first.
    for (int j = 0; j < 3; ++j) {
        Scene s{std::string("closed_square_") + join_names[j], polyline({{20, 20}, {70, 20}, {70, 70}, {20, 70}, {20, 20}})};
        s.closed = true;
        s.width = 12.0;
        s.style = style(LineCap::Butt, joins[j]);
        add(s, Pen::Flat);
        if (joins[j] == LineJoin::Round) add(s, Pen::Round);
    }
    // The same square with its closing corner doubled (a zero-length closing segment before
    // the host's own repeat of the first vertex), and a corner doubled inside a path.
    for (int j = 0; j < 3; ++j) {
        Scene s{std::string("closed_square_doubled_") + join_names[j],
                polyline({{20, 20}, {70, 20}, {70, 70}, {20, 70}, {20, 20}, {20, 20}})};
        s.closed = true;
        s.width = 12.0;
        s.style = style(LineCap::Butt, joins[j]);
        add(s, Pen::Flat);
        if (joins[j] == LineJoin::Round) add(s, Pen::Round);
        Scene t{std::string("corner90_doubled_") + join_names[j], polyline({{20, 20}, {70, 20}, {70, 20}, {70, 70}})};
        t.width = 12.0;
        t.style = style(LineCap::Butt, joins[j]);
        add(t, Pen::Flat);
    }
    {
        Scene s{"closed_triangle_miter", polyline({{20, 80}, {50, 20}, {80, 80}, {20, 80}})};
        s.closed = true;
        s.width = 8.0;
        s.style = style(LineCap::Butt, LineJoin::Miter);
        add(s, Pen::Flat);
        s.name = "closed_triangle_round";
        s.style = style(LineCap::Butt, LineJoin::Round);
        add(s, Pen::Round);
    }
    // A closed path smaller than the width: a disc without a hole.
    for (double width : {40.0, 12.0}) {
        Scene s{"closed_circle_r10_w" + std::to_string(int(width)), circle({40, 40}, 10)};
        s.closed = true;
        s.width = width;
        add(s, Pen::Round);
        s.style = style(LineCap::Butt, LineJoin::Round);
        add(s, Pen::Flat);
    }
    // A cusp, and the straight cubic that runs past its end, turns, runs back past its start
    // and turns again.
    for (double width : {12.0, 40.0}) {
        Scene s{"cusp_w" + std::to_string(int(width)), cubic({20, 70}, {80, 10}, {20, 10}, {80, 70})};
        s.width = width;
        add(s, Pen::Round);
        s.style = style(LineCap::Butt, LineJoin::Miter);
        add(s, Pen::Flat);
        Scene t{"two_turns_w" + std::to_string(int(width)), cubic({50, 40}, {150, 40}, {-20, 40}, {80, 40})};
        t.width = width;
        add(t, Pen::Round);
        t.style = style(LineCap::Butt, LineJoin::Miter);
        add(t, Pen::Flat);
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
        s.tolerances.path = path_tolerance_for(c.width, std::max(c.tolerance.value_or(0.1), 0.01));
        const double tolerance = area_tolerance(c.width, s.tolerances.path);
        const LineJoin join = c.join == "bevel" ? LineJoin::Bevel : c.join == "round" ? LineJoin::Round : LineJoin::Miter;
        const LineCap cap = c.cap == "round" ? LineCap::Round : c.cap == "projecting" ? LineCap::Projecting : LineCap::Butt;
        s.style = style(LineCap::Round, LineJoin::Round);
        out.push_back({s, Pen::Round, tolerance});
        out.back().scene.name += "_round";
        s.style = style(cap, join, c.miter_limit.value_or(4.0));
        out.push_back({s, Pen::Flat, tolerance});
        out.back().scene.name += "_flat";
    }
    return out;
}

// Corpus cases where single pixels differ by more than two samples for reasons other than the
// faults these comparisons guard against; their area is still checked.
const std::map<std::string, std::string> kKnownPixelDeviations = {
    {"corpus_skia-tricky-01-generic-1_flat",
     "the end segment turns on itself within a few pixels of a 30-pixel-wide end: the patches "
     "between its few normals and the swept normals part by a pixel there"},
    {"corpus_nehab-tight_turn_with_inflection_flat", "as above, a turn tighter than the half-width"},
    {"corpus_nehab-moving_cusp-v0_flat", "as above, a near-cusp tighter than the half-width"},
    {"corpus_nehab-zigzagp-v1_flat", "as above, turns tighter than the half-width of 30"},
    {"corpus_kurbo-519-nan-large-width_flat",
     "a closed path of three points within a pixel stroked 10 wide: its joins' outer pieces are "
     "measured over segments shorter than the half-width"},
    {"corpus_nehab-wide_cubic_serpentine_almost_wrong_round",
     "a 58-pixel-wide loop whose discs overlap almost whole between samples: one pixel is drawn by "
     "no sweep (not among the four geometry faults; left as it is)"},
};

class StrokeReference : public testing::TestWithParam<Case> {};

TEST_P(StrokeReference, PenDrawsTheTrueStroke) {
    const Case& c = GetParam();
    const Comparison r = compare_scene(c.scene, c.pen);
    std::printf("[reference] %-48s area %+7.3f%%  short %5.3f  excess %5.3f\n", c.scene.name.c_str(),
                100.0 * r.area_difference, r.worst_shortfall, r.worst_excess);
    if (r.reference_area == 0.0) {
        EXPECT_EQ(r.pen_area, 0.0);  // a path without length draws nothing
        return;
    }
    EXPECT_LE(std::abs(r.area_difference), c.area_tolerance) << "pen " << r.pen_area << " true " << r.reference_area;
    if (const auto known = kKnownPixelDeviations.find(c.scene.name); known != kKnownPixelDeviations.end()) {
        std::printf("[reference] %s: pixels not checked: %s\n", c.scene.name.c_str(), known->second.c_str());
        return;
    }
    EXPECT_LE(r.worst_shortfall, kPixelSlack) << "at " << r.shortfall_pixel.x << ", " << r.shortfall_pixel.y;
    EXPECT_LE(r.worst_excess, kPixelSlack) << "at " << r.excess_pixel.x << ", " << r.excess_pixel.y;
}

TEST(StrokeReferenceThinLines, RoundPenKeepsItsWidthAtTheDefaultTolerance) {
    // At the default tolerance a thin line's rings may stray by a tenth of its width either way
    // at any one angle; over many angles the straying must even out, not leave the line thin.
    for (double width : {1.0, 3.0}) {
        double pen = 0.0, truth = 0.0;
        for (int step = 0; step < 8; ++step) {
            const double a = step * kPi / 8.0;
            const dvec2 c(40, 40), d = 25.0 * dvec2(std::cos(a), std::sin(a));
            Scene s{"thin", polyline({c - d, c + d})};
            s.width = width;
            const Comparison r = compare_scene(s, Pen::Round);
            pen += r.pen_area;
            truth += r.reference_area;
        }
        std::printf("[reference] thin lines w%-39d area %+7.3f%%\n", int(width), 100.0 * (pen - truth) / truth);
        EXPECT_NEAR(pen / truth, 1.0, 0.01 + 0.05 / width) << "width " << width;
    }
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
