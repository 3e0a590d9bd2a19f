// The sphere pen drawn with back faces culled where its pieces are closed, wound outwards and
// wholly in view, against the same frame drawn from both sides as before: through cameras in
// front of the strokes, beside them (strokes leaving the frame and passing the viewer) and
// inside one, and the planar strokes of the render benchmark seen from straight above.
#include <algorithm>
#include <cmath>
#include <random>

#include "ScreenTransforms.hpp"
#include "gpu_frame.hpp"
#include "random_strokes.hpp"
#include "stroke_geometry.hpp"
#include "test_env.hpp"

namespace {

using gpu_test::Frame;
using gpu_test::same_rows;
using renderer::PathVertex2;
using renderer::PreRenderData;

constexpr int kWidth = 80;
constexpr int kHeight = 60;

PathVertex2 graph_point(double x, double y, double in_x, double in_y, double out_x, double out_y) {
    PathVertex2 v;
    v.point = {x, y};
    v.in = {in_x, in_y};
    v.out = {out_x, out_y};
    return v;
}

// Strokes whose radius swells and shrinks along them, so that tubes become cones and bands
// join rings of different sizes; `steep` makes the radius jump where one ball swallows the
// next, which breaks the chain of tubes open.
PreRenderData strokes(std::vector<renderer::TrimmedPath3> pieces, bool steep) {
    PreRenderData data;
    data.pen_shape = PenShape::Sphere;
    if (steep) {
        data.thickness_graph = {graph_point(0, 0.1, 0, 0.1, 0.45, 0.1), graph_point(0.5, 1.0, 0.5, 0.1, 0.55, 1.0),
                                graph_point(1, 0.6, 0.9, 0.6, 1, 0.6)};
    } else {
        data.thickness_graph = {graph_point(0, 0.3, 0, 0.3, 1.0 / 3, 1.0), graph_point(1, 0.7, 2.0 / 3, 1.2, 1, 0.7)};
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        data.path_configs.push_back({4.0 + 3.0 * static_cast<double>(i % 4), static_cast<uint32_t>(i % 2)});
        pieces[i].path_index = i;
        data.trimmed_paths_3d.push_back(pieces[i]);
    }
    data.cap = renderer::LineCap::Round;
    data.join = renderer::LineJoin::Round;
    data.cap_limit = data.join_limit = 4;
    data.path_tolerance = 0.2;
    data.width_tolerance = 0.2;
    return data;
}

// Curved pieces wandering through a box of half-size `reach` around the origin.
std::vector<renderer::TrimmedPath3> pieces_in_space(uint32_t seed, int count, double reach) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-reach, reach), handle(-reach / 3, reach / 3);
    std::vector<renderer::TrimmedPath3> pieces;
    for (int i = 0; i < count; ++i) {
        renderer::TrimmedPath3 piece;
        for (int v = 0; v < 3; ++v) {
            const glm::dvec3 p(coordinate(random), coordinate(random), coordinate(random));
            const glm::dvec3 h(handle(random), handle(random), handle(random));
            piece.vertices.push_back({p, p - h, p + h});
        }
        piece.width_end = piece.gradient_end = 1.0;
        pieces.push_back(piece);
    }
    return pieces;
}

// The comp camera's matrix: at `eye`, looking at `target`, x to the right and y down on
// screen, with the zoom of a 50 mm lens on a frame of this size.
glm::dmat4 camera(glm::dvec3 eye, glm::dvec3 target) {
    const glm::dvec3 forward = glm::normalize(target - eye);
    const glm::dvec3 right = glm::normalize(glm::cross(glm::dvec3(0, -1, 0), forward));
    const glm::dvec3 down = glm::cross(forward, right);
    glm::dmat4 pose(1.0);
    pose[0] = glm::dvec4(right, 0);
    pose[1] = glm::dvec4(down, 0);
    pose[2] = glm::dvec4(forward, 0);
    pose[3] = glm::dvec4(eye, 1);
    const double zoom = 1.4 * kWidth;
    return camera_viewport(kWidth, kHeight) * camera_projection(zoom, kWidth, kHeight) * glm::inverse(pose);
}

// The pieces with a few more strokes `distance` along the camera's line of sight, lying
// across it.
std::vector<renderer::TrimmedPath3> with_strokes_ahead(std::vector<renderer::TrimmedPath3> pieces, glm::dvec3 eye,
                                                       glm::dvec3 target, double distance) {
    const glm::dvec3 forward = glm::normalize(target - eye);
    const glm::dvec3 across = glm::normalize(glm::cross(forward, glm::dvec3(0, 1, 0)));
    const glm::dvec3 up = glm::cross(forward, across);
    const glm::dvec3 centre = eye + distance * forward;
    std::mt19937 random(13);
    for (int i = 0; i < 3; ++i) {
        renderer::TrimmedPath2 flat;
        flat.vertices = random_curve(random, 3, {-12, -12}, {12, 12}, 6);
        flat.width_end = flat.gradient_end = 1.0;
        renderer::TrimmedPath3 piece = lifted_to_plane(flat);
        for (renderer::PathVertex3& v : piece.vertices) {
            for (glm::dvec3* p : {&v.point, &v.in, &v.out}) *p = centre + p->x * across + p->y * up;
        }
        pieces.push_back(piece);
    }
    return pieces;
}

struct Scene {
    const char* name;
    PreRenderData data;
};

std::vector<Scene> scenes() {
    std::vector<Scene> all;
    const auto swirl = pieces_in_space(7, 6, 40);
    // In front: every stroke well inside the view.
    {
        PreRenderData d = strokes(swirl, false);
        d.path_to_screen = camera({0, 0, -260}, {0, 0, 0});
        all.push_back({"in front", d});
    }
    {
        PreRenderData d = strokes(swirl, true);
        d.path_to_screen = camera({30, -20, -240}, {0, 0, 0});
        all.push_back({"in front, radius jumps", d});
    }
    // Beside: strokes leave the frame and pass by and behind the viewer; a few lie ahead.
    {
        const glm::dvec3 eye(45, 10, -25), target(-10, 0, 10);
        PreRenderData d = strokes(with_strokes_ahead(swirl, eye, target, 160), false);
        d.path_to_screen = camera(eye, target);
        all.push_back({"beside", d});
    }
    // Inside: the viewer sits in the ball at the middle vertex of the first stroke; a few
    // strokes lie ahead.
    {
        const glm::dvec3 eye = swirl[0].vertices[1].point, target = eye + glm::dvec3(0.3, 0.2, 1.0);
        PreRenderData d = strokes(with_strokes_ahead(swirl, eye, target, 160), false);
        d.path_to_screen = camera(eye, target);
        all.push_back({"inside", d});
    }
    // The render benchmark's kind of frame: strokes in the plane z = 0 seen from straight
    // above, the last ones crossing the frame's edges; front and back faces mirror each other
    // there.
    {
        std::mt19937 random(11);
        std::vector<renderer::TrimmedPath3> flat;
        for (int i = 0; i < 8; ++i) {
            renderer::TrimmedPath2 piece;
            const double margin = i < 5 ? 12 : -5;
            piece.vertices = random_curve(random, 4, {margin, margin}, {kWidth - margin, kHeight - margin}, 8);
            piece.width_end = piece.gradient_end = 1.0;
            flat.push_back(lifted_to_plane(piece));
        }
        PreRenderData d = strokes(flat, false);
        d.path_to_screen = glm::dmat4(1.0);
        d.path_to_screen[2][2] = 0.0005;
        d.path_to_screen[3][2] = 0.5;
        all.push_back({"planar, from above", d});
    }
    return all;
}

renderer::GpuGeometry view_of(const renderer::StrokeGeometry& g, bool culled) {
    renderer::GpuGeometry view;
    view.pen_shape = PenShape::Sphere;
    view.vertices = g.sphere_vertices.data();
    view.vertex_count = g.sphere_vertices.size();
    view.vertex_bytes = view.vertex_count * sizeof(renderer::SphereVertex);
    view.indices = g.indices.data();
    view.index_count = g.indices.size();
    if (culled) view.culled_ranges = g.culled_ranges;
    return view;
}

uint64_t culled_indices(const renderer::StrokeGeometry& g) {
    uint64_t n = 0;
    for (const renderer::IndexRange& r : g.culled_ranges) n += r.end - r.first;
    return n;
}

std::unique_ptr<Frame> draw(renderer::WGPUContext& context, const renderer::GpuGeometry& g,
                            const glm::dmat4& path_to_screen, int depth) {
    auto frame = std::make_unique<Frame>(kWidth, kHeight, depth);
    frame->input.gradients = {{{0.0, 1, 1, 0.8f, 0.1f}, {0.5, 1, 0.1f, 0.7f, 0.9f}, {1.0, 1, 0.9f, 0.1f, 0.6f}},
                              {{0.0, 1, 0.2f, 0.9f, 0.3f}, {1.0, 1, 0.8f, 0.2f, 0.9f}}};
    EXPECT_EQ(frame->draw(context, g, path_to_screen), PF_Err_NONE) << frame->message.value_or("");
    return frame;
}

class SphereCullingTest : public ::testing::Test {
protected:
    ScopedTempHome home;
    renderer::WGPUContext context;
    void SetUp() override { ASSERT_TRUE(context.ok) << read_error_log(); }
};

TEST_F(SphereCullingTest, CulledFramesShowTheFramesDrawnFromBothSides) {
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        Timer timer;
        renderer::AssemblyOptions in_view;
        in_view.cull_window = renderer::frame_cull_window(0, 0, kWidth, kHeight);
        const renderer::StrokeGeometry outward =
            renderer::assemble_stroke_geometry(scene.data, kWidth, kHeight, timer, in_view);
        // Without a window nothing is known to be in view: every piece keeps the walk's windings.
        const renderer::StrokeGeometry walk = renderer::assemble_stroke_geometry(scene.data, kWidth, kHeight, timer);
        ASSERT_FALSE(walk.indices.empty());
        ASSERT_TRUE(walk.culled_ranges.empty());
        const double culled_share = double(culled_indices(outward)) / double(outward.indices.size());
        // A chain of tubes broken open is drawn from both sides, and so are strokes that hold
        // the viewer, leave the frame or have an end looked into along them; the others are
        // culled.
        if (std::string(scene.name) == "in front, radius jumps") {
            EXPECT_EQ(culled_share, 0.0);
        } else {
            EXPECT_GT(culled_share, 0.0);
            EXPECT_LT(culled_share, 1.0);
        }
        for (int depth : {8, 16, 32}) {
            SCOPED_TRACE(depth);
            const auto culled = draw(context, view_of(outward, true), scene.data.path_to_screen, depth);
            const auto both_sides = draw(context, view_of(outward, false), scene.data.path_to_screen, depth);
            const auto before = draw(context, view_of(walk, false), scene.data.path_to_screen, depth);
            // Turned over, a triangle shows the same pixels; a band's second side never wins
            // against its first.
            EXPECT_TRUE(same_rows(*both_sides, *before));
            // Where a back face and the front face before it meet at a silhouette, their
            // depths are equal to within the rasteriser's rounding, and the frame drawn from
            // both sides shows whichever rounds nearer. At 8 bits that never shows, and the
            // back faces are culled; at 16 and 32 bits a sample of a pixel would now and then
            // take the colour of the front face, so those depths draw from both sides.
            EXPECT_TRUE(same_rows(*culled, *both_sides));
        }
    }
}

}  // namespace
