// Paths read from the simulated comp: masks, shape contents with group transforms, text
// outlines and light motion paths, and what happens when the host fails or lies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PathAcquisition.hpp"
#include "sim_comp.hpp"
#include "sim_suites.hpp"

namespace {

// Error code the tests make the simulated host return, so each failure test can check that exactly
// this code comes back from get_paths_2d.
constexpr PF_Err kInjected = 77;

// Each vertex gets all four tangent components zero (AEGP_MaskVertex holds x, y, then the in and
// out tangents), so every vertex is a sharp corner and only the points matter.
sim::Outline corner_path(std::vector<glm::dvec2> points, bool open) {
    sim::Outline o;
    o.open = open;
    for (const glm::dvec2& p : points) o.vertices.push_back(AEGP_MaskVertex{p.x, p.y, 0, 0, 0, 0});
    return o;
}

// A one-vertex open path whose x names it in the tests.
sim::Property tagged(double x, bool enabled = true) {
    // The second argument is the path direction: with 1 the vertex order is kept, as the ordering
    // tests show, while ReversedDirectionTurnsThePathAround passes 3 and gets the order turned
    // round.
    return sim::shape_path(corner_path({{x, 0.0}}, true), 1, enabled);
}

// Bundles a simulated comp, the effect applied to one of its layers and the PF_InData that
// get_paths_2d reads, so each test sets up geometry on layer() and calls paths_2d.
struct Frame {
    sim::Comp comp{1920, 1080, 24.0, 10.0};
    PF_InData in_data{};
    sim::Effect* effect = nullptr;

    // The factory adds the layer to this frame's comp; place() then applies the effect to it and
    // points in_data at that effect.
    explicit Frame(sim::Layer& (*make)(sim::Comp&)) { place(make(comp)); }
    Frame() = default;
    // Downsampling starts at 1/1, so contents coordinates come back unscaled unless a test changes
    // in_data afterwards.
    void place(sim::Layer& layer) {
        effect = &comp.add_effect(layer);
        in_data.effect_ref = effect->ref();
        in_data.time_step = 1;
        in_data.time_scale = 24;
        in_data.downsample_x = {1, 1};
        in_data.downsample_y = {1, 1};
    }
    // The layer the effect was applied to, reached through the effect rather than stored
    // separately.
    sim::Layer& layer() { return *effect->layer; }

    // Defaults: no mask id reads every mask (see MaskChosenByIdOrAllMasks), no warnings record,
    // and time 0/24.
    PF_Err paths_2d(std::vector<renderer::PF_Path>& out, PathExtractionWarnings* warnings = nullptr,
                    std::optional<PF_PathID> mask = std::nullopt, A_Time time = {0, 24}) {
        AEGP_SuiteHandler suites(sim::Suites::instance().basic());
        return get_paths_2d(&in_data, suites, 0, time, mask, out, warnings);
    }
    // Every handle, stream or path the code took from the simulated host has been given back, and
    // the simulator recorded no faults.
    void expect_clean() {
        EXPECT_EQ(comp.outstanding().total(), 0);
        EXPECT_TRUE(comp.faults().empty());
    }
};

sim::Layer& shape_layer(sim::Comp& c) { return c.add_layer(AEGP_ObjectType_VECTOR, u"Shape"); }

// An empty path gives NaN, which never compares equal, so an empty placeholder fails any equality
// check on the result.
std::vector<double> first_xs(const std::vector<renderer::PF_Path>& paths) {
    std::vector<double> xs;
    for (const auto& p : paths) xs.push_back(p.vertices.empty() ? NAN : p.vertices[0].point.x);
    return xs;
}

// Contents are walked 1, then group (2, 3), then 4, and the collected paths come back in the
// opposite order: 4, 3, 2, 1.
TEST(ShapeContents, VisitedDepthFirstAndReturnedReversed) {
    Frame f(shape_layer);
    f.layer().contents().children = {tagged(1), sim::shape_group({tagged(2), tagged(3)}), tagged(4)};
    std::vector<renderer::PF_Path> paths;
    ASSERT_EQ(f.paths_2d(paths), PF_Err_NONE);
    EXPECT_EQ(first_xs(paths), (std::vector<double>{4, 3, 2, 1}));
    f.expect_clean();
}

// Item 1 and the switched-off group (with its enabled child 2) drop out, as does the disabled
// child 4 inside an enabled group; 3 and 5 remain, returned reversed.
TEST(ShapeContents, SwitchedOffItemsAndGroupsContributeNothing) {
    Frame f(shape_layer);
    f.layer().contents().children = {tagged(1, false), sim::shape_group({tagged(2)}, {}, false), tagged(3),
                                     sim::shape_group({tagged(4, false), tagged(5)})};
    std::vector<renderer::PF_Path> paths;
    ASSERT_EQ(f.paths_2d(paths), PF_Err_NONE);
    EXPECT_EQ(first_xs(paths), (std::vector<double>{5, 3}));
    f.expect_clean();
}

// The fill yields no path and no warning; each parametric shape yields no path but sets
// parametric_shape, and a null warnings pointer still succeeds.
TEST(ShapeContents, OtherItemsIgnoredAndParametricShapesOnlyWarn) {
    Frame f(shape_layer);
    f.layer().contents().children = {sim::shape_other("ADBE Vector Graphic - Fill"),
                                     sim::shape_parametric("ADBE Vector Shape - Ellipse"), tagged(1)};
    std::vector<renderer::PF_Path> paths;
    PathExtractionWarnings warnings;
    ASSERT_EQ(f.paths_2d(paths, &warnings), PF_Err_NONE);
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_TRUE(warnings.parametric_shape);
    for (const char* name : {"ADBE Vector Shape - Rect", "ADBE Vector Shape - Star"}) {
        f.layer().contents().children = {sim::shape_parametric(name)};
        PathExtractionWarnings w;
        paths.clear();
        ASSERT_EQ(f.paths_2d(paths, &w), PF_Err_NONE);
        EXPECT_TRUE(paths.empty());
        EXPECT_TRUE(w.parametric_shape) << name;
        paths.clear();
        EXPECT_EQ(f.paths_2d(paths, nullptr), PF_Err_NONE);  // no warnings record: nothing written
    }
    f.expect_clean();
}

// Tangents are stored relative to their vertex. Reversing takes the last vertex (10, 10) first,
// with its in as its old out plus point, (10, 10), and its out as its old in plus point, (10, 8);
// the middle one gets in (10, 0) + (0, 2) and out (10, 0) + (−1, 0).
TEST(ShapeContents, ReversedDirectionTurnsThePathAround) {
    Frame f(shape_layer);
    sim::Outline o;
    o.open = true;
    o.vertices = {{0, 0, 0, 0, 1, 0}, {10, 0, -1, 0, 0, 2}, {10, 10, 0, -2, 0, 0}};
    f.layer().contents().children = {sim::shape_path(o, 3)};
    std::vector<renderer::PF_Path> paths;
    ASSERT_EQ(f.paths_2d(paths), PF_Err_NONE);
    ASSERT_EQ(paths.size(), 1u);
    const auto& v = paths[0].vertices;
    ASSERT_EQ(v.size(), 3u);
    // Last vertex first; in and out swapped; tangents absolute.
    EXPECT_EQ(v[0].point, glm::dvec2(10, 10));
    EXPECT_EQ(v[0].in, glm::dvec2(10, 10));
    EXPECT_EQ(v[0].out, glm::dvec2(10, 8));
    EXPECT_EQ(v[1].point, glm::dvec2(10, 0));
    EXPECT_EQ(v[1].in, glm::dvec2(10, 2));
    EXPECT_EQ(v[1].out, glm::dvec2(9, 0));
    EXPECT_EQ(v[2].point, glm::dvec2(0, 0));
    EXPECT_EQ(v[2].in, glm::dvec2(1, 0));
    EXPECT_TRUE(paths[0].open);
}

// A closed outline of three corners comes back with four vertices, the fourth repeating the first,
// and open stays false.
TEST(ShapeContents, ClosedPathRepeatsItsFirstVertex) {
    Frame f(shape_layer);
    f.layer().contents().children = {sim::shape_path(corner_path({{0, 0}, {5, 0}, {5, 5}}, false))};
    std::vector<renderer::PF_Path> paths;
    ASSERT_EQ(f.paths_2d(paths), PF_Err_NONE);
    ASSERT_EQ(paths[0].vertices.size(), 4u);
    EXPECT_FALSE(paths[0].open);
    EXPECT_EQ(paths[0].vertices[3].point, glm::dvec2(0, 0));
}

// Group matrices worked by hand: where one contents point lands.
struct GroupCase {
    const char* name;
    sim::ShapeTransform outer, inner;
    glm::dvec2 point, expected;
};

// Worked for "rotation and scale": (11, 0) minus anchor (10, 0) is (1, 0); scale 200 % gives (2,
// 0); rotation 90 gives (0, 2); adding position (50, 60) gives (50, 62). Nested: the inner half
// scale takes (10, 10) to (5, 5), then the outer shift gives (105, 5).
TEST(ShapeContents, GroupMatricesMapPointsAsWorkedByHand) {
    sim::ShapeTransform none;
    sim::ShapeTransform turn;  // the edge case: rotation 90, scale 200 %, anchor (10, 0)
    turn.anchor = {10, 0};
    turn.position = {50, 60};
    turn.scale = {200, 200};
    turn.rotation = 90;
    sim::ShapeTransform moved;
    moved.position = {5, 6};
    sim::ShapeTransform skew_x;  // tan 45° = 1 along axis 0: x' = x − y
    skew_x.skew = 45;
    sim::ShapeTransform skew_y;  // axis 90°: y' = y + x
    skew_y.skew = 45;
    skew_y.skew_axis = 90;
    sim::ShapeTransform outer_shift;
    outer_shift.position = {100, 0};
    sim::ShapeTransform inner_half;
    inner_half.scale = {50, 50};
    const GroupCase cases[] = {
        {"identity", none, none, {3, 4}, {3, 4}},
        {"position", moved, none, {3, 4}, {8, 10}},
        {"anchor lands on position", turn, none, {10, 0}, {50, 60}},
        {"rotation and scale", turn, none, {11, 0}, {50, 62}},
        {"skew along x", skew_x, none, {0, 1}, {-1, 1}},
        {"skew along y", skew_y, none, {1, 0}, {1, 1}},
        {"nested: outer after inner", outer_shift, inner_half, {10, 10}, {105, 5}},
    };
    // A fresh frame each case; the point sits in a path inside the inner group, which sits inside
    // the outer group.
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f(shape_layer);
        sim::Property inner = sim::shape_group({sim::shape_path(corner_path({c.point}, true))}, c.inner);
        f.layer().contents().children = {sim::shape_group({inner}, c.outer)};
        std::vector<renderer::PF_Path> paths;
        ASSERT_EQ(f.paths_2d(paths), PF_Err_NONE);
        ASSERT_EQ(paths.size(), 1u);
        // Compared with a tolerance because rotations and skews go through trigonometry, which
        // does not give exact zeros.
        EXPECT_NEAR(paths[0].vertices[0].point.x, c.expected.x, 1e-9);
        EXPECT_NEAR(paths[0].vertices[0].point.y, c.expected.y, 1e-9);
        f.expect_clean();
    }
}

// Expected point: (10 + 200, 10 + 100) halved gives (105, 55).
TEST(ShapeContents, LayerTransformAndDownsamplingApplyToContents) {
    Frame f(shape_layer);
    f.layer().transform("ADBE Position").value = {200, 100, 0};
    f.in_data.downsample_x = {1, 2};
    f.layer().contents().children = {sim::shape_path(corner_path({{10, 10}}, true))};
    std::vector<renderer::PF_Path> paths;
    ASSERT_EQ(f.paths_2d(paths), PF_Err_NONE);
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec2(105, 55));
}

sim::Layer& text_layer(sim::Comp& c) { return c.add_layer(AEGP_ObjectType_TEXT, u"Text"); }
sim::Layer& solid_layer(sim::Comp& c) { return c.add_layer(AEGP_ObjectType_AV, u"Solid"); }

// The closed two-vertex glyph comes back with three vertices, the third repeating the first. On
// the text layer, (10, 20) halves to (5, 10) and its absolute in (8, 20) to (4, 10); the same
// outline as a mask keeps (10, 20) and (8, 20).
TEST(TextAndMasks, TextOutlinesScaleWithDownsamplingMasksDoNot) {
    Frame text(text_layer);
    sim::Outline glyph;
    glyph.open = false;
    glyph.vertices = {{10, 20, -2, 0, 2, 0}, {30, 20, 0, 0, 0, 0}};
    text.layer().text_outlines = {glyph, glyph};
    text.in_data.downsample_x = {1, 2};
    std::vector<renderer::PF_Path> paths;
    ASSERT_EQ(text.paths_2d(paths), PF_Err_NONE);
    ASSERT_EQ(paths.size(), 2u);
    ASSERT_EQ(paths[0].vertices.size(), 3u);
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec2(5, 10));
    EXPECT_EQ(paths[0].vertices[0].in, glm::dvec2(4, 10));
    EXPECT_EQ(paths[0].vertices[0].out, glm::dvec2(6, 10));
    text.expect_clean();

    Frame solid(solid_layer);
    solid.layer().masks = {{3, glyph}};
    solid.in_data.downsample_x = {1, 2};
    paths.clear();
    ASSERT_EQ(solid.paths_2d(paths), PF_Err_NONE);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].vertices[0].point, glm::dvec2(10, 20));
    EXPECT_EQ(paths[0].vertices[0].in, glm::dvec2(8, 20));
    EXPECT_EQ(paths[0].vertices[2].point, glm::dvec2(10, 20));
    solid.expect_clean();
}

// Masks carry ids 5 and 9; asking for id 9 returns only the mask whose first x is 3, at time
// 48/24.
TEST(TextAndMasks, MaskChosenByIdOrAllMasks) {
    Frame f(solid_layer);
    f.layer().masks = {{5, corner_path({{1, 0}, {2, 0}}, true)}, {9, corner_path({{3, 0}}, true)}};
    std::vector<renderer::PF_Path> paths;
    ASSERT_EQ(f.paths_2d(paths, nullptr, PF_PathID{9}, A_Time{48, 24}), PF_Err_NONE);
    EXPECT_EQ(first_xs(paths), (std::vector<double>{3}));
    // The mask is checked out at the time handed in, with the in data's time step.
    bool asked = false;
    for (const sim::Call& c : f.comp.calls())
        if (c.function == "PF_CheckoutPath") asked = c.time.value == 48 && c.time.scale == 24;
    EXPECT_TRUE(asked);
    paths.clear();
    // An id with no mask is not an error: the call succeeds and adds nothing.
    ASSERT_EQ(f.paths_2d(paths, nullptr, PF_PathID{4}), PF_Err_NONE);  // no such mask: no path
    EXPECT_TRUE(paths.empty());
    ASSERT_EQ(f.paths_2d(paths), PF_Err_NONE);
    // With no id, every mask is returned in mask order, 1 then 3, unlike shape contents, which
    // come back reversed.
    EXPECT_EQ(first_xs(paths), (std::vector<double>{1, 3}));
    f.expect_clean();
}

// Every host call failing once: the error comes back and everything taken is given back.
TEST(Failures, EveryFailingCallIsReturnedAndCleanUpStillRuns) {
    // Host calls on the shape-contents path. Each one is made to fail after 0, 1 or 3 successful
    // calls; a call reached fewer times than that never fails, so PF_Err_NONE is also accepted.
    const char* shape_calls[] = {"AEGP_GetEffectLayer", "AEGP_GetLayerObjectType", "AEGP_GetNewStreamRefForLayer",
                                 "AEGP_GetNewStreamRefByMatchname", "AEGP_ConvertLayerToCompTime",
                                 "AEGP_GetLayerToWorldXform", "AEGP_GetNumStreamsInGroup",
                                 "AEGP_GetNewStreamRefByIndex", "AEGP_GetDynamicStreamFlags", "AEGP_GetMatchName",
                                 "AEGP_GetNewStreamValue", "AEGP_GetStreamType", "AEGP_IsMaskOutlineOpen",
                                 "AEGP_GetMaskOutlineNumSegments", "AEGP_GetMaskOutlineVertexInfo",
                                 "AEGP_DisposeStreamValue", "AEGP_DisposeStream"};
    for (const char* fn : shape_calls) {
        for (int skip : {0, 1, 3}) {
            SCOPED_TRACE(std::string(fn) + " after " + std::to_string(skip));
            Frame f(shape_layer);
            f.layer().contents().children = {tagged(1), sim::shape_group({tagged(2), tagged(3)})};
            f.comp.fail(fn, kInjected, skip);
            std::vector<renderer::PF_Path> paths;
            const PF_Err err = f.paths_2d(paths);
            if (err != PF_Err_NONE) {
                EXPECT_EQ(err, kInjected);
            }
            // Failures of disposals do not free what they were given; only count the rest.
            if (std::string(fn).rfind("AEGP_Dispose", 0) != 0) f.expect_clean();
        }
    }
    // Each mask call fails on its first use and the error must come back; a failed check-in leaves
    // the path checked out, so the cleanliness check is skipped for it.
    const char* mask_calls[] = {"PF_NumPaths", "PF_PathInfo", "PF_CheckoutPath", "PF_PathNumSegments",
                                "PF_PathIsOpen", "PF_PathVertexInfo", "PF_CheckinPath"};
    for (const char* fn : mask_calls) {
        SCOPED_TRACE(fn);
        Frame f(solid_layer);
        f.layer().masks = {{1, corner_path({{1, 0}, {2, 0}}, false)}};
        f.comp.fail(fn, kInjected);
        std::vector<renderer::PF_Path> paths;
        EXPECT_EQ(f.paths_2d(paths), kInjected);
        if (std::string(fn) != "PF_CheckinPath") f.expect_clean();
    }
    // Text outlines are read through the same PF_PathNumSegments and PF_PathVertexInfo calls as
    // masks.
    const char* text_calls[] = {"AEGP_GetNewTextOutlines", "AEGP_GetNumTextOutlines", "AEGP_GetIndexedTextOutline",
                                "PF_PathNumSegments", "PF_PathVertexInfo"};
    for (const char* fn : text_calls) {
        SCOPED_TRACE(fn);
        Frame f(text_layer);
        f.layer().text_outlines = {corner_path({{1, 0}}, true)};
        f.comp.fail(fn, kInjected);
        std::vector<renderer::PF_Path> paths;
        EXPECT_EQ(f.paths_2d(paths), kInjected);
        f.expect_clean();
    }
}

// With skip 1, the first stream value read succeeds and the second fails. The path already
// appended stays as an open, empty placeholder, and the error still comes back.
TEST(Failures, UnreadableShapeLeavesAnOpenPlaceholder) {
    Frame f(shape_layer);
    f.layer().contents().children = {sim::shape_path(corner_path({{0, 0}, {1, 1}}, false))};
    f.comp.fail("AEGP_GetNewStreamValue", kInjected, 1);  // the direction reads, the shape fails
    std::vector<renderer::PF_Path> paths;
    EXPECT_EQ(f.paths_2d(paths), kInjected);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].open);
    EXPECT_TRUE(paths[0].vertices.empty());
    f.expect_clean();
}

// A count the host reports that is negative or too large must be rejected with
// PF_Err_INTERNAL_STRUCT_DAMAGED, with everything released. For 0x7fffffff segments, adding one
// for a closing vertex would overflow A_long.
TEST(Failures, HostileCountsAreRefusedBeforeUse) {
    struct Case {
        sim::Layer& (*make)(sim::Comp&);
        const char* fn;
        A_long count;
    };
    const Case cases[] = {
        {solid_layer, "PF_NumPaths", -1},
        {solid_layer, "PF_NumPaths", 0x7fffffff},
        {solid_layer, "PF_PathNumSegments", -2},
        {solid_layer, "PF_PathNumSegments", 0x7fffffff},  // s + 1 must not wrap
        {text_layer, "AEGP_GetNumTextOutlines", 1 << 30},
        {shape_layer, "AEGP_GetNumStreamsInGroup", -5},
        {shape_layer, "AEGP_GetMaskOutlineNumSegments", 1 << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fn) + " = " + std::to_string(c.count));
        Frame f(c.make);
        // Every layer gets a mask and a text outline so that whichever reading path its type takes
        // has something to count; contents are set only on the vector layer.
        f.layer().masks = {{1, corner_path({{1, 0}}, true)}};
        f.layer().text_outlines = {corner_path({{1, 0}}, true)};
        if (f.layer().type == AEGP_ObjectType_VECTOR) f.layer().contents().children = {tagged(1)};
        f.comp.override_count(c.fn, c.count);
        std::vector<renderer::PF_Path> paths;
        EXPECT_EQ(f.paths_2d(paths), PF_Err_INTERNAL_STRUCT_DAMAGED);
        f.expect_clean();
    }
}

// When a suite is withheld, the suite handler throws an int, and the test expects
// PF_Err_BAD_CALLBACK_PARAM.
TEST(Failures, MissingSuitesThrowTheHandlerCode) {
    const std::pair<sim::Layer& (*)(sim::Comp&), const char*> cases[] = {
        {solid_layer, kAEGPPFInterfaceSuite}, {solid_layer, kAEGPLayerSuite},
        {solid_layer, kPFPathQuerySuite},     {solid_layer, kPFPathDataSuite},
        {text_layer, kAEGPTextLayerSuite},    {shape_layer, kAEGPDynamicStreamSuite},
        {shape_layer, kAEGPStreamSuite},      {shape_layer, kAEGPMaskOutlineSuite},
    };
    for (const auto& [make, suite] : cases) {
        SCOPED_TRACE(suite);
        Frame f(make);
        f.layer().masks = {{1, corner_path({{1, 0}}, true)}};
        f.layer().text_outlines = {corner_path({{1, 0}}, true)};
        if (f.layer().type == AEGP_ObjectType_VECTOR) f.layer().contents().children = {tagged(1)};
        sim::Suites::instance().withhold(suite);
        std::vector<renderer::PF_Path> paths;
        int thrown = 0;
        try {
            f.paths_2d(paths);
        } catch (int code) {
            thrown = code;
        }
        // The suite is restored before the check, because Suites::instance() is shared by every
        // later test.
        sim::Suites::instance().withhold(suite, false);
        EXPECT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
    }
}

// Compares value/scale fractions by cross-multiplying. 24/24 and 25/25 are equal, so neither is
// less. 0x7fffffff times 0xffffffff needs more than 32 bits but fits in a 64-bit product. With
// equal values, the larger scale 0xffffffff gives the smaller time.
TEST(AeTime, ComparesAcrossScalesWithoutOverflow) {
    struct Case {
        A_Time a, b;
        bool less;
    };
    const Case cases[] = {
        {{1, 24}, {1, 25}, false},
        {{1, 25}, {1, 24}, true},
        {{24, 24}, {25, 25}, false},
        {{-1, 1}, {0, 1}, true},
        {{0x7fffffff, 1}, {0x7fffffff, 2}, false},
        {{-0x7fffffff - 1, 0xffffffffu}, {0x7fffffff, 0xffffffffu}, true},
        {{0x7fffffff, 0xffffffffu}, {0x7fffffff, 0xfffffffeu}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ae_time_less(c.a, c.b), c.less) << c.a.value << "/" << c.a.scale << " < " << c.b.value << "/" << c.b.scale;
}

}  // namespace
