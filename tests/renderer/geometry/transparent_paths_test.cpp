#include "transparent_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace renderer {
namespace {

// A frame of pieces naming paths in drawing order; path p has gradient p.
PreRenderData frame(PenShape pen, const std::vector<uint64_t>& drawn_paths, size_t paths) {
    PreRenderData data;
    data.pen_shape = pen;
    for (size_t p = 0; p < paths; ++p) data.path_configs.push_back({4.0, static_cast<uint32_t>(p)});
    for (uint64_t path : drawn_paths) {
        TrimmedPath2 piece;
        piece.path_index = path;
        data.trimmed_paths.push_back(piece);
    }
    return data;
}

struct Case {
    const char* name;
    PenShape pen;
    std::vector<uint64_t> order;       // path of each piece, in drawing order
    std::vector<bool> transparent;     // by gradient (= path)
    std::string left_out;              // by path: 'x' left out, '.' drawn; empty: none
};

// Worked by hand from the depth test: a fragment passes where its order is greater than the
// one stored, so a transparent path's depth hides only later pieces of a lower order.
const Case kCases[] = {
    {"NoneTransparent", PenShape::Round, {0, 1, 2}, {false, false, false}, ""},
    {"LaterCopiesTransparent", PenShape::Round, {0, 1, 2, 3}, {false, true, true, true}, ".xxx"},
    {"AllTransparent", PenShape::Flat, {0, 1, 2}, {true, true, true}, "xxx"},
    // Reversed order: the transparent path 2 is drawn before path 1 and 0 (lower orders),
    // whose fragments it would turn away; path 0, drawn last, hides nothing.
    {"ReversedKeepsTheOnesAboveLaterPieces", PenShape::Round, {2, 1, 0}, {true, false, true}, "x.."},
    // A path's later piece after a lower one keeps the whole path.
    {"OnePieceBeforeALowerPathKeepsItsPath", PenShape::Flat, {1, 0, 1, 2}, {false, true, false}, ""},
    {"SamePathPiecesStayTogether", PenShape::Round, {0, 1, 1, 1, 2}, {false, true, true}, ".xx"},
    {"SpherePiecesReplaceWhatLiesBelow", PenShape::Sphere, {0, 1}, {true, true}, ""},
    // A gradient missing from the list is not known to be transparent.
    {"UnknownGradientIsDrawn", PenShape::Round, {0, 1, 2}, {true, true}, "xx."},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PathsDrawingNothing : public ::testing::TestWithParam<Case> {};

TEST_P(PathsDrawingNothing, LeavesOutTransparentPathsWhoseDepthHidesNothing) {
    const Case& c = GetParam();
    const PreRenderData data = frame(c.pen, c.order, *std::max_element(c.order.begin(), c.order.end()) + 1);
    std::vector<bool> expected;
    for (char mark : c.left_out) expected.push_back(mark == 'x');
    if (!expected.empty()) expected.resize(data.path_configs.size(), false);
    std::vector<bool> transparent = c.transparent;
    EXPECT_EQ(paths_drawing_nothing(data, transparent), expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, PathsDrawingNothing, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

ArbGradientPt stop(double position, float alpha, float red = 0.5f) { return {position, alpha, red, 0.2f, 1.0f}; }

TEST(TransparentGradients, EveryStopTransparentWithColoursWithinRange) {
    RenderInput input;
    input.gradients = {
        {stop(0, 0), stop(1, 0)},    // transparent
        {stop(0, 0), stop(1, 1)},    // one opaque stop
        {stop(0, 0, 1.3f)},          // brighter than white: HSL could make it not a number
        {},                          // drawn with one transparent black stop
        {stop(0, 1e-9f)},            // nearly transparent still blends in
    };
    EXPECT_EQ(transparent_gradients(input), (std::vector<bool>{true, false, false, true, false}));
}

TEST(TransparentGradients, TiledCopiesCountTheirRunsColours) {
    RenderInput input;
    input.gradients = {{stop(0, 1)}};  // unused where the tiled list has copies
    input.tiled.palettes = {{stop(0.2, 0), stop(0.7, 0)}, {stop(0.2, 0), stop(0.7, 0.5f)}};
    TiledGradientCopy clear_run{0.0, 1, 3, {stop(0, 0)}, {stop(1, 0)}, 0};
    TiledGradientCopy coloured_run = clear_run;
    coloured_run.palette = 1;
    TiledGradientCopy no_run = coloured_run;
    no_run.run_begin = no_run.run_end = 0;
    TiledGradientCopy opaque_head = clear_run;
    opaque_head.head = {stop(0, 1)};
    TiledGradientCopy missing_palette = clear_run;
    missing_palette.palette = 2;
    input.tiled.copies = {clear_run, coloured_run, no_run, opaque_head, missing_palette};
    EXPECT_EQ(transparent_gradients(input), (std::vector<bool>{true, false, true, false, false}));
}

}  // namespace
}  // namespace renderer
