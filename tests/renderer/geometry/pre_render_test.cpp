/*
 * Drives pre_render, which takes 2D or 3D paths with per-path configs, trims, dashing, a width
 * profile, caps, joins and limits, and returns a bounding rectangle, the trimmed pieces to draw
 * and clamped records, or an error code with text. Helpers build inputs that keep the consistency
 * rules (input_2d, input_3d, lift) and check the result's invariants (expect_all_zero,
 * expect_sound), and most tests reuse them. The tests cover bounds, clamping, rule breaks, dashes
 * laid near an output request, far paths, path budgets and the pieces cap. They end with a corpus
 * of hard strokes and random hostile inputs whose results must still keep the invariants.
 */
#include "pre_render.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "path_budget.hpp"
#include "stroke_bounds.hpp"
#include "stroke_corpus.hpp"
#include "trim_paths.hpp"
#include "width_profile.hpp"

namespace renderer {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both handles sit on the point, so a segment between two corners is a straight line.
PathVertex2 corner(glm::dvec2 p) { return {p, p, p}; }

// Open unless told otherwise. Callers that build a closed path repeat the first point at the end
// themselves.
Path2 straight(std::vector<glm::dvec2> points, bool open = true) {
    Path2 path;
    path.open = open;
    for (const auto& p : points) path.vertices.push_back(corner(p));
    return path;
}

// The constant profile in the editor's form: width factor 1 everywhere (stored y = 0).
std::vector<PathVertex2> constant_profile() { return {corner({0, 0}), corner({1, 0})}; }

// The order 0, 1, …, n − 1, which names each path exactly once, as the order rules require.
std::vector<uint64_t> identity_order(std::size_t n) {
    std::vector<uint64_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    return order;
}

// A consistent 2D input: every path untrimmed, 20 wide, with the constant profile.
PreRenderInput input_2d(std::vector<Path2> paths, PenShape pen = PenShape::Round) {
    PreRenderInput in;
    in.pen_shape = pen;
    // Every per-path vector is sized to the paths. The rule-break test shrinks or grows one of
    // them to trip exactly that rule. Trims running from 0 to 1 keep each path whole.
    in.path_configs.assign(paths.size(), PathConfig{20.0, 0});
    in.trims.assign(paths.size(), Trim{0.0, 1.0, 0.0});
    in.path_progression_order = identity_order(paths.size());
    in.paths = std::move(paths);
    in.thickness_graph = constant_profile();
    in.cap = LineCap::Round;
    in.join = LineJoin::Round;
    in.path_tolerance = 0.1;
    in.width_tolerance = 0.01;
    return in;
}

// Copies the same z into the point and both handles, so the 3D path lies flat at that depth.
Path3 lift(const Path2& p, double z) {
    Path3 out;
    out.open = p.open;
    for (const auto& v : p.vertices) out.vertices.push_back({{v.point, z}, {v.in, z}, {v.out, z}});
    return out;
}

// Starts from an empty 2D input so that the profile, cap, join and tolerances stay as input_2d
// sets them. The vectors are then sized to the 3D paths, because the sphere pen counts those and
// not the empty 2D list.
PreRenderInput input_3d(std::vector<Path3> paths, const glm::dmat4& to_screen) {
    PreRenderInput in = input_2d({});
    in.pen_shape = PenShape::Sphere;
    in.path_configs.assign(paths.size(), PathConfig{20.0, 0});
    in.trims.assign(paths.size(), Trim{0.0, 1.0, 0.0});
    in.path_progression_order = identity_order(paths.size());
    in.paths_3d = std::move(paths);
    in.path_to_screen = to_screen;
    return in;
}

// x' = x, y' = y, z' = z - 1, w' = z: a camera at the origin looking along +z with its
// near plane at z = 1.
glm::dmat4 perspective() {
    // glm indexes [column][row]. m[3][2] adds −1 times the input's w = 1 to z', and m[2][3] copies
    // z into w'. A point at z = 2 therefore divides by 2: (100, 0, 2) lands at x = 50.
    glm::dmat4 m(0.0);
    m[0][0] = 1.0;
    m[1][1] = 1.0;
    m[2][2] = 1.0;
    m[3][2] = -1.0;
    m[2][3] = 1.0;
    return m;
}

// Gives pre_render a fresh Timer and no budget argument, for tests that need neither.
PreRenderResult run(const PreRenderInput& in) {
    Timer timer;
    return pre_render(in, timer);
}

bool rect_is(const IntRect& r, int32_t l, int32_t t, int32_t rt, int32_t b) {
    return r.left == l && r.top == t && r.right == rt && r.bottom == b;
}

// Prints left, top, right, bottom, in that order, for failure messages.
std::string rect_text(const IntRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Nothing is drawn: rectangle and data zero throughout.
void expect_all_zero(const PreRenderResult& r) {
    EXPECT_TRUE(rect_is(r.rect, 0, 0, 0, 0)) << rect_text(r.rect);
    // The pen shape and the matrix are zeroed as well, not carried over from the input, so an
    // empty result keeps nothing of the request.
    EXPECT_EQ(static_cast<int>(r.data.pen_shape), 0);
    EXPECT_TRUE(r.data.thickness_graph.empty());
    EXPECT_TRUE(r.data.trimmed_paths.empty());
    EXPECT_TRUE(r.data.trimmed_paths_3d.empty());
    EXPECT_TRUE(r.data.path_configs.empty());
    EXPECT_EQ(r.data.path_to_screen, glm::dmat4(0.0));
    EXPECT_EQ(r.data.cap_limit, 0.0);
    EXPECT_EQ(r.data.join_limit, 0.0);
    EXPECT_EQ(r.data.path_tolerance, 0.0);
    EXPECT_EQ(r.data.width_tolerance, 0.0);
}

// NaN and both infinities fail alike.
bool finite(const glm::dvec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(const glm::dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ASSERT stops at the first broken piece. Each piece needs at least two vertices, a path_index
// below the path count and finite coordinates, and its width and gradient ends must be fractions
// in [0, 1].
template <typename Piece>
void expect_pieces_sound(const std::vector<Piece>& pieces, std::size_t num_paths, const std::string& name) {
    ASSERT_LE(pieces.size(), kMaxPiecesPerFrame) << name;
    for (const Piece& p : pieces) {
        ASSERT_GE(p.vertices.size(), 2u) << name;
        ASSERT_LT(p.path_index, num_paths) << name;
        for (const auto& v : p.vertices) {
            ASSERT_TRUE(finite(v.point) && finite(v.in) && finite(v.out)) << name;
        }
        for (double x : {p.width_start, p.width_end, p.gradient_start, p.gradient_end}) {
            ASSERT_TRUE(x >= 0.0 && x <= 1.0) << name << ": " << x;
        }
    }
}

// The invariants every result keeps, whatever the input: a failure or empty result is
// zero throughout; otherwise nothing in the data is NaN and the pieces are bounded.
void expect_sound(const PreRenderResult& r, std::size_t num_paths, const std::string& name) {
    if (r.err != kErrNone || rect_is(r.rect, 0, 0, 0, 0)) {
        expect_all_zero(r);
        // Error text is present exactly when err is set, so an empty but valid draw carries no
        // text.
        EXPECT_EQ(r.err != kErrNone, !r.error.empty()) << name;
        return;
    }
    EXPECT_LE(r.rect.left, r.rect.right) << name;
    EXPECT_LE(r.rect.top, r.rect.bottom) << name;
    expect_pieces_sound(r.data.trimmed_paths, num_paths, name);
    expect_pieces_sound(r.data.trimmed_paths_3d, num_paths, name);
    for (const auto& v : r.data.thickness_graph) {
        EXPECT_TRUE(finite(v.point) && finite(v.in) && finite(v.out)) << name;
        // Normalisation has raised every profile height to at least kMinWidthFactor.
        EXPECT_GE(v.point.y, kMinWidthFactor) << name;
    }
    for (const auto& c : r.data.path_configs) {
        EXPECT_TRUE(std::isfinite(c.width) && c.width >= 0.0) << name;
    }
    // These are the floors that RecordsArriveClamped shows: limits at 1, path tolerance at 0.01
    // and width tolerance at 0.001.
    EXPECT_GE(r.data.cap_limit, 1.0) << name;
    EXPECT_GE(r.data.join_limit, 1.0) << name;
    EXPECT_GE(r.data.path_tolerance, 0.01) << name;
    EXPECT_GE(r.data.width_tolerance, 0.001) << name;
}

TEST(PreRender, RectangleCoversStrokesCapsAndJoins) {
    const Path2 line = straight({{10, 10}, {110, 10}});
    struct Case {
        std::string name;
        Path2 path;
        PenShape pen;
        LineCap cap;
        double cap_limit;
        LineJoin join;
        double join_limit;
        IntRect rect;
    };
    // K = 20 * 1 * 0.5 = 10 for every case.
    const Case cases[] = {
        {"round pen, round cap and join", line, PenShape::Round, LineCap::Round, 1, LineJoin::Round, 1, {-1, -1, 121, 21}},
        {"flat pen, butt cap, bevel join", line, PenShape::Flat, LineCap::Butt, 1, LineJoin::Bevel, 1, {-1, -1, 121, 21}},
        {"flat pen, round cap, limit 2", line, PenShape::Flat, LineCap::Round, 2, LineJoin::Bevel, 1, {-31, -31, 151, 51}},
        // Growth 10 * sqrt(5) = 22.36 round each end.
        {"round pen, projecting cap, limit 2", line, PenShape::Round, LineCap::Projecting, 2, LineJoin::Round, 1,
         {-14, -14, 134, 34}},
        {"flat pen, projecting cap, limit 2", line, PenShape::Flat, LineCap::Projecting, 2, LineJoin::Bevel, 1,
         {-14, -14, 134, 34}},
        {"round pen, miter join, limit 3", line, PenShape::Round, LineCap::Round, 1, LineJoin::Miter, 3, {-21, -21, 141, 41}},
                // Growth 10 * sqrt(2) = 14.14.
        {"round pen, bevel join", line, PenShape::Round, LineCap::Round, 1, LineJoin::Bevel, 1, {-6, -6, 126, 26}},
        {"flat pen, round join, limit 2", line, PenShape::Flat, LineCap::Butt, 1, LineJoin::Round, 2, {-31, -31, 151, 51}},
        // The bounds take the limits as given: a negative one grows nothing.
        {"negative miter limit", line, PenShape::Round, LineCap::Round, 1, LineJoin::Miter, -3, {-1, -1, 121, 21}},
        // An untrimmed closed path has no free end, so no cap growth.
        {"closed path has no caps", straight({{10, 10}, {110, 10}, {110, 60}, {10, 10}}, false), PenShape::Flat,
         LineCap::Round, 2, LineJoin::Bevel, 1, {-1, -1, 121, 71}},
    };
    // Each edge is the path's extent grown by the largest growth plus one pixel, rounded outward.
    // For the projecting cap, 10 − 22.36 − 1 = −13.36 is floored to −14, and 110 + 23.36 = 133.36
    // is raised to 134. For the round cases, 10 − 10 − 1 gives −1 and 110 + 11 gives 121.
    for (const Case& c : cases) {
        PreRenderInput in = input_2d({c.path}, c.pen);
        in.cap = c.cap;
        in.cap_limit = c.cap_limit;
        in.join = c.join;
        in.join_limit = c.join_limit;
        const PreRenderResult r = run(in);
        EXPECT_EQ(r.err, kErrNone) << c.name;
        EXPECT_TRUE(rect_is(r.rect, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom))
            << c.name << ": " << rect_text(r.rect);
    }
}

TEST(PreRender, SphereBoundsAreProjectedAndClippedAtTheCamera) {
    glm::dmat4 flat(1.0);  // screen = (x, y), z' = z, w' = 1
    struct Case { std::string name; std::vector<Path3> paths; glm::dmat4 m; double width; IntRect rect; };
    // Under the identity matrix, w' = 1 and z' = z, so the path at z = −20 lies wholly behind and
    // leaves the all-zero rectangle. In the cut case the width is 0, leaving only the one-pixel
    // margin. The end at z = 2 projects to 100 / 2 = 50, giving left 49, and the cut point at z =
    // 1 projects to 100, giving right 101.
    const Case cases[] = {
        {"in front", {lift(straight({{10, 10}, {110, 10}}), 20.0)}, flat, 20, {-1, -1, 121, 21}},
        {"wholly behind", {lift(straight({{10, 10}, {110, 10}}), -20.0)}, flat, 20, {0, 0, 0, 0}},
        // The end at z = 0.5 lies behind the near plane: the edge is cut at z = 1, where
        // x = 100, instead of projecting to x = 200.
        {"cut at the near plane",
         {Path3{{{{100, 0, 0.5}, {100, 0, 0.5}, {100, 0, 0.5}}, {{100, 0, 2}, {100, 0, 2}, {100, 0, 2}}}, true}},
         perspective(), 0, {49, -1, 101, 1}},
    };
    for (const Case& c : cases) {
        PreRenderInput in = input_3d(c.paths, c.m);
        in.path_configs.assign(c.paths.size(), PathConfig{c.width, 0});
        const PreRenderResult r = run(in);
        EXPECT_EQ(r.err, kErrNone) << c.name;
        EXPECT_TRUE(rect_is(r.rect, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom))
            << c.name << ": " << rect_text(r.rect);
        // Only a drawn result is checked here: the sphere pen fills the 3D piece list alone.
        if (r.rect.right != 0) {
            EXPECT_TRUE(r.data.trimmed_paths.empty());
            EXPECT_EQ(r.data.trimmed_paths_3d.size(), 1u);
        }
    }
}

TEST(PreRender, RecordsArriveClamped) {
    struct Case {
        std::string name;
        double width, cap_limit, join_limit, path_tolerance, width_tolerance;
        double out_width, out_cap, out_join, out_path_tol, out_width_tol;
    };
    const Case cases[] = {
        {"negative width, low limits, zero tolerances", -5, 0.5, 0.5, 0, 0, 0, 1, 1, 0.01, 0.001},
        {"values kept", 8, 3, 4, 0.5, 0.25, 8, 3, 4, 0.5, 0.25},
        {"NaN limits and tolerances", 8, kNaN, kNaN, kNaN, kNaN, 8, 1, 1, 0.01, 0.001},
        {"infinite width draws nothing", kInf, 2, 2, 1, 1, 0, 2, 2, 1, 1},
    };
    for (const Case& c : cases) {
        // Two paths so that the result is not empty when one of them is left out.
        PreRenderInput in = input_2d({straight({{0, 0}, {10, 0}}), straight({{0, 5}, {10, 5}})});
        in.path_configs[0].width = c.width;
        in.cap_limit = c.cap_limit;
        in.join_limit = c.join_limit;
        in.path_tolerance = c.path_tolerance;
        in.width_tolerance = c.width_tolerance;
        const PreRenderResult r = run(in);
        ASSERT_EQ(r.err, kErrNone) << c.name;
        ASSERT_EQ(r.data.path_configs.size(), 2u) << c.name;
        EXPECT_EQ(r.data.path_configs[0].width, c.out_width) << c.name;
        EXPECT_EQ(r.data.cap_limit, c.out_cap) << c.name;
        EXPECT_EQ(r.data.join_limit, c.out_join) << c.name;
        EXPECT_EQ(r.data.path_tolerance, c.out_path_tol) << c.name;
        EXPECT_EQ(r.data.width_tolerance, c.out_width_tol) << c.name;
        // An infinite width leaves its path undrawn, yet its config stays in the list with width
        // 0, so the configs are still indexed by path and number two.
        const bool dropped = !std::isfinite(c.width);
        EXPECT_EQ(r.data.trimmed_paths.size(), dropped ? 1u : 2u) << c.name;
    }
}

TEST(PreRender, ScopePopupValuesMapToScopes) {
    struct Case { int32_t popup; Scope scope; };
    // Popup values 1 and 3 both give MultiplePaths.
    const Case cases[] = {{1, Scope::MultiplePaths},   {2, Scope::IndividualPaths}, {3, Scope::MultiplePaths},
                          {4, Scope::IndividualTrims}, {5, Scope::IndividualDashes}};
    for (const Case& c : cases) EXPECT_EQ(scope_from_popup(c.popup), c.scope) << c.popup;
}

TEST(PreRender, NegativeDashLengthsCountAsZero) {
    struct Case { std::string name; Dash dash; std::size_t pieces; };
    const Case cases[] = {
        {"negative dash with a gap: only gaps", {-10, 10, 0}, 0},
        {"negative gap: dashes touch", {10, -10, 0}, 10},
        {"both negative: no dashing", {-1, -1, 0}, 1},
    };
    // The path is 100 long. Dash {10, −10} reads as gap 0, so 100 / 10 = 10 touching dashes. Dash
    // {−10, 10} has dashes of length 0, so nothing is drawn and the result is all zero. With both
    // values negative, no dashing happens and the whole path is one piece.
    for (const Case& c : cases) {
        PreRenderInput in = input_2d({straight({{0, 0}, {100, 0}})});
        in.dash = c.dash;
        const PreRenderResult r = run(in);
        EXPECT_EQ(r.data.trimmed_paths.size(), c.pieces) << c.name;
        if (c.pieces == 0) expect_all_zero(r);
    }
}

TEST(PreRender, NothingToDrawGivesAnAllZeroResult) {
    struct Case { std::string name; PreRenderInput in; };
    PreRenderInput no_paths = input_2d({});
    // One path of a single vertex and one with none: neither has a segment to stroke.
    PreRenderInput short_paths = input_2d({straight({{3, 3}}), Path2{}});
    PreRenderInput only_gaps = input_2d({straight({{0, 0}, {100, 0}})});
    only_gaps.dash = Dash{0, 5, 0};
    PreRenderInput empty_trim = input_2d({straight({{0, 0}, {100, 0}})});
    empty_trim.trims[0] = {0.4, 0.4, 0.0};
    PreRenderInput behind = input_3d({lift(straight({{0, 0}, {100, 0}}), -50)}, glm::dmat4(1.0));
    // Each of these gives an empty result, not an error: err stays none while the rectangle and
    // records are zero.
    const Case cases[] = {{"no paths", no_paths},
                          {"paths of fewer than two vertices", short_paths},
                          {"gaps only", only_gaps},
                          {"empty trim", empty_trim},
                          {"behind the camera", behind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreRenderResult r = run(c.in);
        EXPECT_EQ(r.err, kErrNone);
        expect_all_zero(r);
    }
}

TEST(PreRender, BrokenConsistencyRulesAreReportedNotDrawn) {
    using Edit = void (*)(PreRenderInput&);
    struct Case { std::string name; Edit edit; std::string rule; };
    // Each edit breaks one rule on an otherwise valid two-path input. The sphere case breaks the
    // sizes because its paths_3d is empty, so the two configs no longer match a path count of 0.
    const Case cases[] = {
        {"a path config short", [](PreRenderInput& in) { in.path_configs.pop_back(); },
         "path_configs.size() == num_paths"},
        {"a trim order short",
         [](PreRenderInput& in) {
             in.trim_multiple_paths = TrimMultiplePaths::Individually;
             in.trim_order = {0};
         },
         "trim_order.size() == num_paths"},
        {"a trim order entry out of range",
         [](PreRenderInput& in) {
             in.trim_multiple_paths = TrimMultiplePaths::Individually;
             in.trim_order = {0, 2};
         },
         "i < num_paths"},
        {"a progression order short", [](PreRenderInput& in) { in.path_progression_order = {1}; },
         "path_progression_order.size() == num_paths"},
        {"a progression entry out of range", [](PreRenderInput& in) { in.path_progression_order = {0, 99}; },
         "i < num_paths"},
        {"a progression entry twice", [](PreRenderInput& in) { in.path_progression_order = {1, 1}; },
         "!scope_path_seen[i]"},
        {"a profile of one point", [](PreRenderInput& in) { in.thickness_graph.pop_back(); },
         "thickness_graph.size() >= 2"},
        {"a profile not starting at 0", [](PreRenderInput& in) { in.thickness_graph[0].point.x = 0.1; },
         "thickness_graph[0].point.x == 0.0"},
        {"a profile not ending at 1", [](PreRenderInput& in) { in.thickness_graph[1].point.x = 0.9; },
         "thickness_graph.back().point.x == 1.0"},
        {"a profile with x out of order",
         [](PreRenderInput& in) {
             in.thickness_graph = {corner({0, 0}), corner({0.7, 0}), corner({0.3, 0}), corner({1, 0})};
         },
         "thickness_graph[k].point.x <= thickness_graph[k + 1].point.x"},
        {"a profile with a NaN handle", [](PreRenderInput& in) { in.thickness_graph[0].out.y = kNaN; },
         "thickness_graph values are finite"},
        {"a profile with an infinite height", [](PreRenderInput& in) { in.thickness_graph[1].point.y = -kInf; },
         "thickness_graph values are finite"},
        {"trims short", [](PreRenderInput& in) { in.trims.pop_back(); }, "trims.size() == num_paths"},
        {"trims long", [](PreRenderInput& in) { in.trims.push_back({}); }, "trims.size() == num_paths"},
        {"no trim, individually",
         [](PreRenderInput& in) {
             in.trim_multiple_paths = TrimMultiplePaths::Individually;
             in.trim_order = {1, 0};
             in.trims.clear();
         },
         "!trims.empty()"},
        {"the sphere pen counts the 3D paths", [](PreRenderInput& in) { in.pen_shape = PenShape::Sphere; },
         "path_configs.size() == num_paths"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreRenderInput in = input_2d({straight({{0, 0}, {100, 0}}), straight({{0, 9}, {100, 9}})});
        c.edit(in);
        Timer timer;
        const PreRenderResult r = pre_render(in, timer);
        EXPECT_EQ(r.err, kInvalidInputErr);
        // The error quotes the rule's text, so the search includes the quotes to match the whole
        // rule and not a fragment of a longer one.
        EXPECT_NE(r.error.find("\"" + c.rule + "\""), std::string::npos) << r.error;
        expect_all_zero(r);
    }
}

// The straight path from a to b with its handles at thirds: lengths along it are distances.
Path2 even(glm::dvec2 a, glm::dvec2 b) {
    Path2 path;
    // Handles at a third and two thirds along make the cubic move at constant speed, so lengths
    // along the path equal x distances and each dash's start can be checked exactly.
    path.vertices = {{a, a, a + (b - a) / 3.0}, {b, b - (b - a) / 3.0, b}};
    return path;
}

TEST(PreRender, DashesAreLaidWhereTheRequestSeesThemAndBoundedAll) {
    // Dashes 50 on, 50 off from x = -1e9 + 30, 20 wide with round caps and joins.
    PreRenderInput in = input_2d({even({-1e9, 45}, {1e9, 45})});
    in.dash = Dash{50, 50, 30};
    in.output_request = IntRect{0, 0, 160, 90};
    const PreRenderResult seen = run(in);
    // Only the dashes near the request are laid, so nothing is thinned and no message is set.
    EXPECT_FALSE(seen.message.has_value());
    // The dashes that reach the request: [-70, -20] to [130, 180], give or take those next to them.
    ASSERT_GE(seen.data.trimmed_paths.size(), 3u);
    EXPECT_LE(seen.data.trimmed_paths.size(), 40u);
    for (const TrimmedPath2& piece : seen.data.trimmed_paths) {
        // Each piece must start on the pattern's grid as laid from the path's start. The dash at x
        // = −70 gives fmod(1e9 − 70, 100) = 30, the same as the first dash at −1e9 + 30.
        EXPECT_NEAR(std::fmod(piece.vertices.front().point.x + 1e9, 100.0), 30.0, 1e-6);
        EXPECT_GT(piece.vertices.back().point.x, -2000.0);
        EXPECT_LT(piece.vertices.front().point.x, 2000.0);
    }
    // Bounded as if every dash were laid: from the first, [-1e9 + 30, -1e9 + 80], to the last,
    // [1e9 - 70, 1e9 - 20], each grown by the half-width 10 and one pixel.
    EXPECT_LE(seen.rect.left, -1e9 + 30 - 11);
    EXPECT_GE(seen.rect.right, 1e9 - 20 + 11);
    // The top and bottom edges are exact: the half-width of 10 plus one pixel each side of y = 45.
    EXPECT_EQ(seen.rect.top, 45 - 11);
    EXPECT_EQ(seen.rect.bottom, 45 + 11);

    // Laid from the start, the dashes run out long before the request and the user is told.
    in.output_request.reset();
    // At one dash per 100, the 2·10^9 of path holds 2·10^7 dashes.
    const PreRenderResult blind = run(in);
    ASSERT_TRUE(blind.message.has_value());
    EXPECT_NE(blind.message->find("thinned"), std::string::npos) << *blind.message;
}

TEST(PreRender, SphereDashesAreLaidWhereTheCameraSeesThem) {
    // 10 in front of the camera, the line lands at x / 10: the request sees x from 0 to 1600.
    PreRenderInput in = input_3d({lift(even({-1e9, 45}, {1e9, 45}), 10.0)}, perspective());
    in.path_configs[0].width = 2.0;
    in.dash = Dash{50, 50, 0};
    in.output_request = IntRect{0, 0, 160, 90};
    const PreRenderResult seen = run(in);
    EXPECT_FALSE(seen.message.has_value());
    ASSERT_GE(seen.data.trimmed_paths_3d.size(), 16u);
    EXPECT_LE(seen.data.trimmed_paths_3d.size(), 100u);
    for (const TrimmedPath3& piece : seen.data.trimmed_paths_3d) {
        EXPECT_GT(piece.vertices.back().point.x, -1e5);
        EXPECT_LT(piece.vertices.front().point.x, 1e5);
    }
    in.output_request.reset();
    EXPECT_TRUE(run(in).message.has_value());
}

TEST(PreRender, TrimOrderMayRepeatAPath) {
    // Only the size and the range of the trim order are rules; the path that a repeated
    // entry leaves out has no place in the joined length and draws nothing.
    PreRenderInput in = input_2d({straight({{0, 0}, {100, 0}}), straight({{0, 9}, {100, 9}})});
    in.trim_multiple_paths = TrimMultiplePaths::Individually;
    in.trim_order = {1, 1};
    // Under individual trimming the trims list only needs to be non-empty, as the "no trim,
    // individually" rule shows, so one entry serves both paths.
    in.trims = {{0.0, 1.0, 0.0}};
    const PreRenderResult r = run(in);
    EXPECT_EQ(r.err, kErrNone);
    ASSERT_EQ(r.data.trimmed_paths.size(), 1u);
    EXPECT_EQ(r.data.trimmed_paths[0].path_index, 1u);
}

TEST(PreRender, WidthProfileIsNormalised) {
    struct Case { std::string name; std::vector<PathVertex2> graph; std::size_t k; PathVertex2 expected; };
    // Stored y is the drop from full width and handles are relative. The point (0.5, 0.3) becomes
    // height 1 − 0.3 = 0.7. Its in handle (−0.1, 0.05) becomes (0.4, 1 − 0.35) = (0.4, 0.65), and
    // its out handle becomes (0.6, 1 − 0.25) = (0.6, 0.75).
    const Case cases[] = {
        {"relative to absolute", {corner({0, 0}), {{0.5, 0.3}, {-0.1, 0.05}, {0.1, -0.05}}, corner({1, 0})}, 1,
         {{0.5, 0.7}, {0.4, 0.65}, {0.6, 0.75}}},
        {"zero width is raised", {corner({0, 1}), corner({1, 0})}, 0, {{0, 0.0001}, {0, 0.0001}, {0, 0.0001}}},
        // An out handle reaching x 0.8 on a segment ending at 0.5 is pulled back along
        // its own direction: from (0, 1) towards (0.8, 0.6) until x = 0.5.
        {"out handle pulled back", {{{0, 0}, {0, 0}, {0.8, 0.4}}, corner({0.5, 0})}, 0,
         {{0, 1}, {0, 1}, {0.5, 0.75}}},
        // An in handle reaching behind the segment's start, likewise.
        {"in handle pulled back", {corner({0, 0}), {{1, 0}, {-2, 0.5}, {0, 0}}}, 1, {{1, 1}, {0, 0.75}, {1, 1}}},
        {"handle behind its own point is clamped", {{{0, 0}, {0, 0}, {-0.2, 0}}, corner({1, 0})}, 0,
         {{0, 1}, {0, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = normalize_thickness_graph(c.graph);
        const PathVertex2& v = out.at(c.k);
        for (auto [got, want] : {std::pair{v.point, c.expected.point}, std::pair{v.in, c.expected.in},
                                 std::pair{v.out, c.expected.out}}) {
            EXPECT_NEAR(got.x, want.x, 1e-12);
            EXPECT_NEAR(got.y, want.y, 1e-12);
        }
    }
    // Afterwards every control x of a segment lies between its ends, and x never
    // decreases along the segment.
    const auto wild = normalize_thickness_graph(
        {{{0, 0}, {0, 0}, {3, -2}}, {{0.4, 0.5}, {-2, 0.2}, {2, 0.1}}, {{1, 0}, {-5, -1}, {0, 0}}});
    // Samples each normalised segment's x(t) at 64 steps and requires it never to fall by more
    // than 1e-15, so width stays a single-valued function of position along the path.
    for (std::size_t k = 0; k + 1 < wild.size(); ++k) {
        const double x0 = wild[k].point.x, x1 = wild[k + 1].point.x;
        for (double x : {wild[k].out.x, wild[k + 1].in.x}) {
            EXPECT_GE(x, x0) << "segment " << k;
            EXPECT_LE(x, x1) << "segment " << k;
        }
        const double p[] = {x0, wild[k].out.x, wild[k + 1].in.x, x1};
        double previous = x0;
        for (int i = 1; i <= 64; ++i) {
            const double t = i / 64.0, u = 1.0 - t;
            const double x = u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
            EXPECT_GE(x, previous - 1e-15) << "segment " << k << " t " << t;
            previous = x;
        }
    }
    // The constant profile's height is 1, and an empty profile gives 0.
    EXPECT_NEAR(max_profile_height(normalize_thickness_graph(constant_profile())), 1.0, 1e-12);
    EXPECT_EQ(max_profile_height({}), 0.0);
}

TEST(PreRender, ReverseDrawOrderReversesThePieces) {
    PreRenderInput in =
        input_2d({straight({{0, 0}, {10, 0}}), straight({{0, 5}, {10, 5}}), straight({{0, 9}, {10, 9}})});
    in.reverse_draw_order = true;
    const PreRenderResult r = run(in);
    ASSERT_EQ(r.data.trimmed_paths.size(), 3u);
    // With three paths, reversing puts path 2 first and path 0 last.
    EXPECT_EQ(r.data.trimmed_paths[0].path_index, 2u);
    EXPECT_EQ(r.data.trimmed_paths[2].path_index, 0u);
    PreRenderInput none = input_2d({});
    none.reverse_draw_order = true;
    expect_all_zero(run(none));
}

TEST(PreRender, TimesItsStepsInsideTheCallersStep) {
    Timer timer;
    timer.start("PreRender()");
    pre_render(input_2d({straight({{0, 0}, {10, 0}})}), timer);
    timer.stop();
    std::vector<std::string> events;
    // An action without a name is a stop, written here as "end".
    for (const auto& a : timer.get_actions()) events.push_back(a.name ? *a.name : "end");
    // The bounds steps nest inside the approximate-rectangle step, which follows trim_paths(), and
    // all of them sit inside the caller's own started step.
    const std::vector<std::string> expected = {"PreRender()",
                                               "trim_paths()",
                                               "end",
                                               "calculate approximate bounding rect",
                                               "find max thickness graph height",
                                               "end",
                                               "find bounds of paths",
                                               "end",
                                               "end",
                                               "end"};
    EXPECT_EQ(events, expected);
}

TEST(PreRender, ExtremeValuesSaturateTheRectangle) {
    struct Case { std::string name; Path2 path; double width; };
    const Case cases[] = {
        {"huge width", straight({{0, 0}, {10, 0}}), 1e300},
        {"largest width", straight({{0, 0}, {10, 0}}), std::numeric_limits<double>::max()},
        {"huge coordinates", straight({{-1e300, -1e300}, {1e300, 1e300}}), 1},
    };
    for (const Case& c : cases) {
        PreRenderInput in = input_2d({c.path}, PenShape::Flat);
        in.cap = LineCap::Round;
        in.cap_limit = 1e10;
        in.path_configs[0].width = c.width;
        const PreRenderResult r = run(in);
        // An edge past the int32 range saturates, as the direct saturate_to_int32 checks below
        // show: 3e9 gives INT32_MAX, −∞ gives INT32_MIN and NaN gives 0.
        EXPECT_TRUE(rect_is(r.rect, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)) << c.name << rect_text(r.rect);
        expect_sound(r, 1, c.name);
    }
    EXPECT_EQ(saturate_to_int32(3e9), INT32_MAX);
    EXPECT_EQ(saturate_to_int32(-kInf), INT32_MIN);
    EXPECT_EQ(saturate_to_int32(kNaN), 0);
    EXPECT_EQ(saturate_to_int32(-7.0), -7);
}

// A path that reaches farther than a frame's geometry holds (a shape scaled a billion times
// over) is cut to where its strokes can reach the request, dashed or not, so that what crosses
// the frame is drawn; the rest still bounds the strokes, saturating the rectangle. Within what
// a frame holds, a path that leaves the request is kept whole.
TEST(PreRender, AFarPathIsCutToWhereItCanBeSeen) {
    // Both distances reach past a frame's geometry, the second near the top of the double range.
    // Meanwhile the path of ±1e6 at y = 45 stays within the frame and must be kept whole.
    for (const double far : {1e30, 1e196}) {
        SCOPED_TRACE(far);
        PreRenderInput in = input_2d({straight({{0, 0}, {far, far / 2}}), straight({{-1e6, 45}, {1e6, 45}})});
        in.output_request = IntRect{0, 0, 480, 270};
        const PreRenderResult r = run(in);
        EXPECT_EQ(r.err, kErrNone);
        std::vector<const TrimmedPath2*> cut, whole;
        for (const TrimmedPath2& piece : r.data.trimmed_paths) (piece.path_index == 0 ? cut : whole).push_back(&piece);
        ASSERT_EQ(cut.size(), 1u);
        EXPECT_EQ(cut[0]->vertices.front().point, glm::dvec2(0, 0));
        // It reaches past the request by its strokes' reach and little more.
        EXPECT_GT(cut[0]->vertices.back().point.x, 480.0);
        EXPECT_LT(cut[0]->vertices.back().point.x, 4000.0);
        // Its width runs on along it as along the whole path: a sliver of its start.
        EXPECT_EQ(cut[0]->width_start, 0.0);
        EXPECT_GT(cut[0]->width_end, 0.0);
        EXPECT_LT(cut[0]->width_end, 1e-10);
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_EQ(whole[0]->vertices.front().point, glm::dvec2(-1e6, 45));
        EXPECT_EQ(whole[0]->vertices.back().point, glm::dvec2(1e6, 45));
        // The near path's left edge is exact, −1e6 less the half-width 10 and one pixel, while the
        // far path saturates the right and bottom edges.
        EXPECT_EQ(r.rect.left, -1e6 - 11);
        EXPECT_EQ(r.rect.right, INT32_MAX);
        EXPECT_EQ(r.rect.bottom, INT32_MAX);
        expect_sound(r, 2, "far");
    }
    // Without a request nothing tells where to cut: the path is kept as it is.
    PreRenderInput blind = input_2d({straight({{0, 0}, {1e196, 5e195}})});
    const PreRenderResult r = run(blind);
    ASSERT_EQ(r.data.trimmed_paths.size(), 1u);
    EXPECT_EQ(r.data.trimmed_paths[0].vertices.back().point, glm::dvec2(1e196, 5e195));
}

TEST(PreRender, NonFiniteCoordinatesDropOnlyTheirPath) {
    Path2 broken = straight({{0, 0}, {kInf, 0}});
    Path2 nan_handle = straight({{0, 0}, {5, 5}});
    nan_handle.vertices[0].out.x = kNaN;
    const PreRenderResult r = run(input_2d({broken, nan_handle, straight({{0, 0}, {10, 0}})}));
    EXPECT_EQ(r.err, kErrNone);
    ASSERT_EQ(r.data.trimmed_paths.size(), 1u);
    // The dropped paths keep their places, so the surviving piece still names input index 2. Its
    // rectangle is 0..10 at y = 0, grown by 10 and one pixel.
    EXPECT_EQ(r.data.trimmed_paths[0].path_index, 2u);
    EXPECT_TRUE(rect_is(r.rect, -11, -11, 21, 11)) << rect_text(r.rect);
}

// Paths past their budget are refused before they are measured: the user is told which
// count passed it, and nothing is drawn.
TEST(PreRender, PathsPastTheirBudgetAreRefusedWithAMessage) {
    struct Case {
        std::string name;
        std::size_t paths, vertices_each;
        PathBudget budget;
        const char* says;  // nothing: not refused
    };
    PathBudget few_paths, few_vertices;
    few_paths.paths = 3;
    few_vertices.vertices = 11;
    // Vertices are counted over all paths. Five paths of 2 make 10, within 11, and four of 3 make
    // 12, past it.
    const Case cases[] = {
        {"within both", 3, 3, few_paths, nullptr},
        {"one path too many", 4, 2, few_paths, "4 paths, more than the 3"},
        {"at the vertices", 5, 2, few_vertices, nullptr},
        {"one vertex too many", 4, 3, few_vertices, "12 vertices, more than the 11"},
    };
    for (const PenShape pen : {PenShape::Round, PenShape::Sphere}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (pen == PenShape::Sphere ? ", sphere" : ""));
            std::vector<glm::dvec2> points;
            // Points step 10 apart in x and alternate y between 0 and 5, so each path zigzags
            // rather than folding back on itself.
            for (std::size_t v = 0; v < c.vertices_each; ++v) points.push_back({10.0 * v, v % 2 ? 5.0 : 0.0});
            const std::vector<Path2> paths(c.paths, straight(points));
            PreRenderInput in = input_2d(paths);
            // The sphere run lifts the same paths to z = 10 in front of the camera, so the budget
            // must count the 3D paths as well.
            if (pen == PenShape::Sphere) {
                std::vector<Path3> lifted;
                for (const Path2& p : paths) lifted.push_back(lift(p, 10.0));
                in = input_3d(lifted, perspective());
            }
            Timer timer;
            const PreRenderResult r = pre_render(in, timer, c.budget);
            if (!c.says) {
                EXPECT_EQ(r.err, kErrNone);
                EXPECT_FALSE(r.message.has_value());
                EXPECT_FALSE(r.data.trimmed_paths.empty() && r.data.trimmed_paths_3d.empty());
                continue;
            }
            EXPECT_EQ(r.err, kPathBudgetErr);
            ASSERT_TRUE(r.message.has_value());
            EXPECT_NE(r.message->find(c.says), std::string::npos) << *r.message;
            // The error text contains the user's message whole.
            EXPECT_NE(r.error.find(*r.message), std::string::npos) << r.error;
            expect_all_zero(r);
        }
    }
}

// A repeater's frame past the pieces cap keeps the original and its earliest copies, whatever
// the draw order, and says how many copies it drew.
TEST(PreRender, ThePiecesCapLeavesOutTheLaterCopiesAndSaysSo) {
    // Four copies of two paths, listed from the last copy to the first, as the effect lists
    // them; each path's gradient index is its copy.
    std::vector<Path2> paths;
    std::vector<PathConfig> configs;
    for (uint32_t copy = 4; copy-- > 0;) {
        for (int p = 0; p < 2; ++p) {
            const double y = 10.0 * copy + p;
            paths.push_back(straight({{0, y}, {100, y}}));
            configs.push_back({4.0, copy});
        }
    }
    PathBudget budget;
    // Each copy has 2 paths, so 5 pieces hold two whole copies (4 pieces), and a third copy would
    // need 6. The message therefore says 2 of 4.
    budget.pieces = 5;
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reversed" : "in order");
        PreRenderInput in = input_2d(paths);
        in.path_configs = configs;
        // The list runs from copy 3 to copy 0, so this order puts copy 0's paths, indices 6 and 7,
        // first.
        in.path_progression_order = {6, 7, 4, 5, 2, 3, 0, 1};
        in.reverse_draw_order = reverse;
        Timer timer;
        const PreRenderResult r = pre_render(in, timer, budget);
        EXPECT_EQ(r.err, kErrNone);
        ASSERT_TRUE(r.message.has_value());
        EXPECT_NE(r.message->find("only the first 2 of its 4 copies were drawn"), std::string::npos) << *r.message;
        // Copies 0 and 1: the last four paths of the list.
        std::vector<uint64_t> drawn;
        for (const TrimmedPath2& piece : r.data.trimmed_paths) drawn.push_back(piece.path_index);
        const std::vector<uint64_t> want = reverse ? std::vector<uint64_t>{7, 6, 5, 4} : std::vector<uint64_t>{4, 5, 6, 7};
        EXPECT_EQ(drawn, want);
        // The bounds hold what is drawn: copy 0 and 1 reach from y = 0 to y = 11 and the width.
        EXPECT_TRUE(rect_is(r.rect, -3, -3, 103, 14)) << rect_text(r.rect);
    }
}

// Any name other than the two listed, empty or unknown, falls back to round.
LineCap cap_of(const std::string& s) {
    return s == "butt" ? LineCap::Butt : s == "projecting" ? LineCap::Projecting : LineCap::Round;
}
LineJoin join_of(const std::string& s) {
    return s == "miter" ? LineJoin::Miter : s == "bevel" ? LineJoin::Bevel : LineJoin::Round;
}

// Loaded once into a function-local static and shared by the test names and every test. The size
// check below keeps the file in step with the Range of 0 to 100.
const std::vector<CorpusCase>& corpus() {
    static const std::vector<CorpusCase> cases =
        load_stroke_corpus(std::string(ZARNIC_CORPUS_DIR) + "/hard-strokes.json");
    return cases;
}

// Every published hard case, dashed (with its own pattern or a default one), through
// every pen and both trim modes; one test per case so that they run in parallel.
class HardStrokeCorpus : public testing::TestWithParam<std::size_t> {};

TEST_P(HardStrokeCorpus, PreRenderWithDashesStaysSound) {
    ASSERT_EQ(corpus().size(), 100u);
    const CorpusCase& c = corpus().at(GetParam());
    Path2 path;
    path.vertices = corpus_path_vertices(c);
    path.open = !c.closed;
    // Cases without their own pattern get the dash {7, 3, 2}.
    const Dash dash = c.dash ? Dash{(*c.dash)[0], (*c.dash)[1], (*c.dash)[2]} : Dash{7, 3, 2};
    struct Run { PenShape pen; TrimMultiplePaths mode; };
    // There are three runs per case. The sphere run adds 3D copies at z = 5, in front of the near
    // plane at z = 1. The first path's trim runs from 0.1 to 0.9 with a third value of 0.3, so
    // trimming is exercised too.
    for (const Run run_of : {Run{PenShape::Round, TrimMultiplePaths::Simultaneously},
                             Run{PenShape::Flat, TrimMultiplePaths::Individually},
                             Run{PenShape::Sphere, TrimMultiplePaths::Simultaneously}}) {
        const std::string name = c.name + " pen " + std::to_string(static_cast<int>(run_of.pen));
        PreRenderInput in = input_2d({path, path}, run_of.pen);
        if (run_of.pen == PenShape::Sphere) {
            in.paths_3d = {lift(path, 5.0), lift(path, 5.0)};
            in.path_to_screen = perspective();
        }
        in.path_configs = {{c.width, 0}, {c.width, 1}};
        in.trims = {{0.1, 0.9, 0.3}, {0.0, 1.0, 0.0}};
        in.trim_multiple_paths = run_of.mode;
        in.trim_order = {1, 0};
        in.dash = dash;
        in.cap = c.cap.empty() ? LineCap::Round : cap_of(c.cap);
        in.join = c.join.empty() ? LineJoin::Round : join_of(c.join);
        in.join_limit = c.miter_limit.value_or(4.0);
        in.width_scope = Scope::IndividualDashes;
        in.gradient_scope = Scope::MultiplePaths;
        const PreRenderResult r = run(in);
        EXPECT_EQ(r.err, kErrNone) << name;
        expect_sound(r, 2, name);
        // Dashes laid only where a small request sees them.
        in.output_request = IntRect{-20, -10, 40, 30};
        const PreRenderResult seen = run(in);
        EXPECT_EQ(seen.err, kErrNone) << name;
        expect_sound(seen, 2, name + " seen");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HardStrokeCorpus, testing::Range<std::size_t>(0, 100),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             std::string name = corpus().at(info.param).name;
                             // Test names may hold only letters, digits and underscores, so every
                             // other character of the case name becomes '_'.
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// Random and hostile inputs: whatever arrives, the result keeps its invariants.
TEST(PreRender, HostileInputsKeepTheInvariants) {
    // A fixed seed makes every round, and so every failure, reproducible.
    std::mt19937_64 rng(20261216);
    const double hostile[] = {0.0, -0.0, 1.0, -1.0, 1e-300, -1e-300, 1e300, -1e300, kInf, -kInf, kNaN, 0.5, 1e8};
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto value = [&]() {
        // One value in four comes from the hostile list (zeros of both signs, tiny and huge
        // magnitudes, infinities, NaN); the rest are plain coordinates.
        if (pick(4) == 0) return hostile[pick(std::size(hostile))];
        return std::uniform_real_distribution<double>(-200.0, 200.0)(rng);
    };
    auto point = [&]() { return glm::dvec2(value(), value()); };
    constexpr int kRounds = 400;
    int failed = 0, drawn = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::size_t n = 1 + pick(3);
        std::vector<Path2> paths(n);
        for (auto& p : paths) {
            p.open = pick(2) == 0;
            const std::size_t count = pick(6);
            const bool hostile_path = pick(4) == 0;
            auto vertex_point = [&]() {
                return hostile_path ? point()
                                    : glm::dvec2(std::uniform_real_distribution<double>(-200.0, 200.0)(rng),
                                                 std::uniform_real_distribution<double>(-200.0, 200.0)(rng));
            };
            for (std::size_t k = 0; k < count; ++k) p.vertices.push_back({vertex_point(), vertex_point(), vertex_point()});
            // A closed path repeats its first vertex at the end, as closed paths elsewhere in
            // these tests do.
            if (!p.open && !p.vertices.empty()) p.vertices.push_back(p.vertices.front());
        }
        const auto pen = static_cast<PenShape>(pick(5));
        PreRenderInput in = input_2d(paths, pen);
        for (const auto& p : paths) in.paths_3d.push_back(lift(p, value()));
        // One round in eight resizes the configs to a random count, which usually breaks the size
        // rule and must then be rejected cleanly.
        if (pick(8) == 0) in.path_configs.resize(pick(5));
        for (auto& c : in.path_configs) c.width = value();
        in.trims.clear();
        auto fraction = [&]() {
            return pick(8) == 0 ? value() : std::uniform_real_distribution<double>(-0.2, 1.2)(rng);
        };
        // Usually one trim per path, but one round in eight a random count of 0 to 4.
        for (std::size_t k = 0, m = pick(8) == 0 ? pick(5) : n; k < m; ++k) {
            in.trims.push_back({fraction(), fraction(), value()});
        }
        in.trim_multiple_paths = static_cast<TrimMultiplePaths>(pick(4));
        in.trim_order = identity_order(n);
        std::shuffle(in.trim_order.begin(), in.trim_order.end(), rng);
        std::shuffle(in.path_progression_order.begin(), in.path_progression_order.end(), rng);
        // Progression entries may repeat or run up to 2n − 1, past the path count, and the trim
        // order is sometimes one entry too long.
        if (pick(10) == 0 && n > 0) in.path_progression_order[0] = pick(2 * n);
        if (pick(10) == 0) in.trim_order.push_back(0);
        if (pick(2) == 0) in.dash = Dash{value(), value(), value()};
        in.width_scope = static_cast<Scope>(static_cast<int>(pick(6)) - 1);
        in.gradient_scope = static_cast<Scope>(static_cast<int>(pick(6)) - 1);
        in.cap = static_cast<LineCap>(pick(5));
        in.join = static_cast<LineJoin>(pick(5));
        in.cap_limit = value();
        in.join_limit = value();
        in.path_tolerance = value();
        in.width_tolerance = value();
        in.reverse_draw_order = pick(2) == 0;
        if (pick(2) == 0) {
            auto edge = [&]() { return static_cast<int32_t>(std::uniform_real_distribution<double>(-300.0, 300.0)(rng)); };
            in.output_request = IntRect{edge(), edge(), edge(), edge()};
        }
        // One entry in three is a hostile value; the rest keep the identity.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) in.path_to_screen[r][c] = pick(3) == 0 ? value() : (r == c ? 1.0 : 0.0);
        // Mostly a well-formed profile, sometimes a hostile one.
        const bool hostile_graph = pick(5) == 0;
        auto height = [&]() { return hostile_graph ? value() : std::uniform_real_distribution<double>(-0.5, 1)(rng); };
        auto handle = [&]() {
            return hostile_graph ? point() : glm::dvec2(std::uniform_real_distribution<double>(-0.5, 0.5)(rng), height());
        };
        std::vector<double> xs = {0.0, 1.0};
        for (std::size_t k = 0, m = pick(3); k < m; ++k) xs.push_back(std::uniform_real_distribution<double>(0, 1)(rng));
        if (!hostile_graph) std::sort(xs.begin(), xs.end());
        // For a hostile graph the ends 0 and 1 stay first and last while the interior x values
        // stay unsorted, e.g. {0, 1, a, b} becomes {0, b, a, 1}. For a sorted graph the second
        // sort restores the order.
        std::swap(xs[1], xs.back());
        if (!hostile_graph) std::sort(xs.begin(), xs.end());
        in.thickness_graph.clear();
        for (double x : xs) in.thickness_graph.push_back({{x, height()}, handle(), handle()});
        const PreRenderResult r = run(in);
        // The sphere pen counts the 3D paths, so path indices are checked against that count.
        expect_sound(r, pen == PenShape::Sphere ? in.paths_3d.size() : n, "round " + std::to_string(round));
        // A fatal failure inside the helpers ends the test here instead of flooding the log with
        // later rounds.
        if (HasFatalFailure()) return;
        failed += r.err != kErrNone;
        drawn += r.rect.right != 0 || r.rect.left != 0;
    }
    // Both the rejections and the full road are exercised.
    std::printf("hostile inputs: %d rejected, %d drawn of %d\n", failed, drawn, kRounds);
    // More than 40 of the 400 rounds must be rejected and more than 40 drawn, so both paths
    // through pre_render are exercised.
    EXPECT_GT(failed, kRounds / 10);
    EXPECT_GT(drawn, kRounds / 10);
}

}  // namespace
}  // namespace renderer
