// Shared by the GPU tests: one frame's host side (output world, in and out data with the
// world utilities and the iterate suite) and helpers to look at the result.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HostFrameOutput.hpp"
#include "render.hpp"
#include "png_file.hpp"
#include "sim_suites.hpp"
#include "sim_world.hpp"

namespace gpu_test {

// The round pen's vertex record as the pipeline reads it (stride 20).
struct RoundVertex {
    float x, y, t;
    uint32_t gradient_index, z_index;
};
static_assert(sizeof(RoundVertex) == 20);
// The flat pen's vertex record (stride 12).
struct FlatVertex {
    float x, y;
    uint32_t patch_index;
};
static_assert(sizeof(FlatVertex) == 12);
// The flat pen's bilinear patch (56 bytes).
struct Patch {
    float c0[2], c1[2], c2[2], c3[2];
    float c4, c5, t0, t1;
    uint32_t gradient_index, z_index;
};
static_assert(sizeof(Patch) == 56);
// The sphere pen's vertex record (stride 20).
struct SphereVertex3 {
    float x, y, z, t;
    uint32_t gradient_index;
};
static_assert(sizeof(SphereVertex3) == 20);

// Flat-pen geometry over `vertices` and `patch_count` patches from `patches`.
inline renderer::GpuGeometry flat_view(const std::vector<FlatVertex>& vertices, const Patch* patches,
                                       size_t patch_count) {
    renderer::GpuGeometry g;
    g.pen_shape = PenShape::Flat;
    g.vertices = vertices.data();
    g.vertex_bytes = vertices.size() * sizeof(FlatVertex);
    g.vertex_count = vertices.size();
    g.patches = patches;
    g.patch_bytes = patch_count * sizeof(Patch);
    return g;
}

// One flat-pen patch under two triangles that cover a width × height frame: what is drawn
// is what the patch covers. Kept alive for a GpuGeometry view.
struct FramePatch {
    Patch patch;
    std::vector<FlatVertex> vertices;

    FramePatch(const Patch& p, double width, double height) : patch(p) {
        for (auto [x, y] : {std::pair{0.0, 0.0}, {width, 0.0}, {width, height}, {0.0, 0.0}, {width, height},
                            {0.0, height}}) {
            vertices.push_back({float(x), float(y), 0});
        }
    }

    renderer::GpuGeometry view() const { return flat_view(vertices, &patch, 1); }
};

// Indexed round-pen geometry kept alive for a GpuGeometry view.
struct RoundMesh {
    std::vector<RoundVertex> vertices;
    std::vector<uint32_t> indices;

    // Axis-aligned rectangle as two triangles wound counter-clockwise as seen in the image
    // (the front faces of the round pen's pipeline).
    void add_rect(double x0, double y0, double x1, double y1, uint32_t z_index, float t0 = 0.0f, float t1 = 0.0f,
                  uint32_t gradient = 0) {
        const auto base = static_cast<uint32_t>(vertices.size());
        vertices.push_back({float(x0), float(y0), t0, gradient, z_index});
        vertices.push_back({float(x0), float(y1), t0, gradient, z_index});
        vertices.push_back({float(x1), float(y1), t1, gradient, z_index});
        vertices.push_back({float(x1), float(y0), t1, gradient, z_index});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
    }

    renderer::GpuGeometry view() const {
        renderer::GpuGeometry g;
        g.pen_shape = PenShape::Round;
        g.vertices = vertices.data();
        g.vertex_bytes = vertices.size() * sizeof(RoundVertex);
        g.vertex_count = vertices.size();
        g.indices = indices.data();
        g.index_count = indices.size();
        return g;
    }
};

inline std::vector<ArbGradientPt> solid(float a, float r, float g, float b) { return {{0.5, a, r, g, b}}; }

// The host side of one frame: an output world and the in and out data that reach it.
class Frame {
public:
    Frame(int width, int height, int bit_depth, int origin_x = 0, int origin_y = 0, int row_padding = 0)
        : world(width, height, bit_depth, row_padding) {
        sim::register_iterate_suite();
        sim::install_world_utils(utils);
        in_data.utils = &utils;
        in_data.pica_basicP = sim::Suites::instance().basic();
        world.def().origin_x = origin_x;
        world.def().origin_y = origin_y;
        input.bit_depth = static_cast<int16_t>(bit_depth);
        input.gradients = {solid(1, 1, 1, 1)};
    }

    // The world as the renderer writes it, through the host's fill and iterate suite.
    renderer::FrameOutput output() { return host_frame_output(&in_data, &out_data, world.def()); }

    PF_Err draw(renderer::WGPUContext& context, const renderer::GpuGeometry& geometry,
                const glm::dmat4& path_to_screen = glm::dmat4(1.0)) {
        return renderer::draw_stroke_geometry(context, geometry, path_to_screen, input, output(), message, timer);
    }

    // Channel c (0 alpha, 1 red, 2 green, 3 blue) in 0..1.
    double at(int x, int y, int c) const { return world.channel(x, y, c); }

    // Writes the frame (alpha shown over black) under the build folder's gpu_images.
    void save_png(const std::string& name) const {
        sim::RgbaImage image;
        image.width = static_cast<uint32_t>(world_width());
        image.height = static_cast<uint32_t>(world_height());
        image.samples.resize(size_t(image.width) * image.height * 4);
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    const double v = c < 3 ? at(x, y, c + 1) * at(x, y, 0) : 1.0;
                    image.samples[(size_t(y) * image.width + x) * 4 + c] =
                        static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
                }
            }
        }
        const std::string folder = std::string(ZARNIC_BINARY_DIR) + "/gpu_images";
        std::filesystem::create_directories(folder);
        std::string error;
        EXPECT_TRUE(sim::write_png(folder + "/" + name + ".png", image, error)) << error;
    }

    int world_width() const { return const_cast<sim::World&>(world).def().width; }
    int world_height() const { return const_cast<sim::World&>(world).def().height; }

    sim::World world;
    PF_UtilCallbacks utils{};
    PF_InData in_data{};
    PF_OutData out_data{};
    renderer::RenderInput input;
    std::optional<std::string> message;
    Timer timer;
};

// Whether two frames of one size and depth hold the same pixels byte for byte (row padding
// aside); a failure names the first row that differs.
inline ::testing::AssertionResult same_rows(const Frame& a, const Frame& b) {
    if (a.world_width() != b.world_width() || a.world_height() != b.world_height() ||
        a.world.bit_depth() != b.world.bit_depth()) {
        return ::testing::AssertionFailure() << "frames of different sizes or depths";
    }
    const size_t row_bytes = static_cast<size_t>(a.world_width()) * sim::pixel_bytes(a.world.bit_depth());
    for (int y = 0; y < a.world_height(); ++y) {
        if (std::memcmp(a.world.row(y), b.world.row(y), row_bytes) != 0) return ::testing::AssertionFailure() << "row " << y;
    }
    return ::testing::AssertionSuccess();
}

// Fraction of the sixteen jittered samples of pixel (x, y) inside [x0, x1) × [y0, y1).
inline double jittered_coverage(int x, int y, double x0, double y0, double x1, double y1, int origin_x = 0,
                                int origin_y = 0) {
    int inside = 0;
    for (const auto& offset : renderer::SAMPLE_OFFSETS) {
        // The sample at the pixel centre sees the geometry moved by the offset.
        const double px = origin_x + x + 0.5 - offset[0];
        const double py = origin_y + y + 0.5 - offset[1];
        inside += (px >= x0 && px < x1 && py >= y0 && py < y1) ? 1 : 0;
    }
    return inside / 16.0;
}

}  // namespace gpu_test
