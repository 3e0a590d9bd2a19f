// The icosphere tables, built at compile time from the icosahedron by the subdivision rule
// so that no generated table has to be kept in step with the rule by hand.
#include "icosphere.hpp"

namespace renderer {

namespace {

// The icosahedron in the order every level starts with: the poles on the y axis, a lower
// ring at y = −1/√5 (azimuths 36° to 324° from +x towards +z), an upper ring at +1/√5.
constexpr double kIcosahedron[12][3] = {
    {0, -1, 0},
    {0.723607, -0.447220, 0.525725},
    {-0.276388, -0.447220, 0.850649},
    {-0.894426, -0.447216, 0},
    {-0.276388, -0.447220, -0.850649},
    {0.723607, -0.447220, -0.525725},
    {0.276388, 0.447220, 0.850649},
    {-0.723607, 0.447220, 0.525725},
    {-0.723607, 0.447220, -0.525725},
    {0.276388, 0.447220, -0.850649},
    {0.894426, 0.447216, 0},
    {0, 1, 0},
};

// The 20 faces, counter-clockwise seen from outside; also the level-1 triangles in order.
constexpr uint32_t kFaces[20][3] = {
    {0, 1, 2},  {1, 0, 5},  {0, 2, 3},  {0, 3, 4},   {0, 4, 5},  {1, 5, 10},  {2, 1, 6},
    {3, 2, 7},  {4, 3, 8},  {5, 4, 9},  {1, 10, 6},  {2, 6, 7},  {3, 7, 8},   {4, 8, 9},
    {5, 9, 10}, {6, 10, 11}, {7, 6, 11}, {8, 7, 11}, {9, 8, 11}, {10, 9, 11},
};

constexpr size_t kEdgeCount = 30;
// Newton steps for the compile-time square root; lengths here are near 1, so a handful
// suffice and the loop stops as soon as the estimate no longer moves.
constexpr int kSqrtSteps = 64;

constexpr double constexpr_sqrt(double x) {
    double r = x > 1.0 ? x : 1.0;
    for (int step = 0; step < kSqrtSteps; ++step) {
        const double next = 0.5 * (r + x / r);
        if (next == r) break;
        r = next;
    }
    return r;
}

struct Edges {
    uint32_t lo[kEdgeCount]{};
    uint32_t hi[kEdgeCount]{};
};

// The 30 edges, each once, in order of first appearance among the faces.
constexpr Edges make_edges() {
    Edges edges;
    size_t count = 0;
    for (const auto& face : kFaces) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = face[k] < face[(k + 1) % 3] ? face[k] : face[(k + 1) % 3];
            const uint32_t b = face[k] < face[(k + 1) % 3] ? face[(k + 1) % 3] : face[k];
            bool seen = false;
            for (size_t e = 0; e < count; ++e) seen = seen || (edges.lo[e] == a && edges.hi[e] == b);
            if (!seen) {
                edges.lo[count] = a;
                edges.hi[count] = b;
                ++count;
            }
        }
    }
    return edges;
}

constexpr Edges kEdges = make_edges();

constexpr size_t edge_of(uint32_t a, uint32_t b) {
    const uint32_t lo = a < b ? a : b;
    const uint32_t hi = a < b ? b : a;
    for (size_t e = 0; e < kEdgeCount; ++e) {
        if (kEdges.lo[e] == lo && kEdges.hi[e] == hi) return e;
    }
    return kEdgeCount;
}

template <size_t Level>
struct Mesh {
    static constexpr size_t n = icosphere_frequency(Level);
    std::array<float, 3 * icosphere_vertex_count(Level)> vertices{};
    std::array<uint32_t, icosphere_index_count(Level)> indices{};
};

// Vertex numbering: the 12 corners, then n − 1 points per edge (from its lower-numbered
// corner on), then the (n − 1)(n − 2)/2 interior points of each face.
template <size_t Level>
constexpr Mesh<Level> make_mesh() {
    constexpr size_t n = Mesh<Level>::n;
    Mesh<Level> mesh;
    const auto store = [&](size_t index, const double (&p)[3], bool project) {
        const double length = project ? constexpr_sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) : 1.0;
        for (int axis = 0; axis < 3; ++axis) mesh.vertices[3 * index + axis] = static_cast<float>(p[axis] / length);
    };
    for (size_t corner = 0; corner < 12; ++corner) store(corner, kIcosahedron[corner], false);

    // The lattice point with weights (n − i − j, i, j) on face (A, B, C): its vertex index,
    // stored on first sight.
    const auto lattice = [&](size_t f, size_t i, size_t j) -> uint32_t {
        const uint32_t corner[3] = {kFaces[f][0], kFaces[f][1], kFaces[f][2]};
        const size_t weight[3] = {n - i - j, i, j};
        int zeros = 0;
        for (size_t w : weight) zeros += (w == 0) ? 1 : 0;
        if (zeros == 2) {
            for (int k = 0; k < 3; ++k) {
                if (weight[k] == n) return corner[k];
            }
        }
        size_t index = 0;
        uint32_t from = 0, to = 0;
        size_t along = 0;
        if (zeros == 1) {
            const int skip = weight[0] == 0 ? 0 : (weight[1] == 0 ? 1 : 2);
            const int k0 = (skip + 1) % 3;
            const int k1 = (skip + 2) % 3;
            const size_t e = edge_of(corner[k0], corner[k1]);
            from = kEdges.lo[e];
            to = kEdges.hi[e];
            along = (corner[k0] == from) ? weight[k1] : weight[k0];
            index = 12 + e * (n - 1) + (along - 1);
            const double p[3] = {
                static_cast<double>(n - along) * kIcosahedron[from][0] + static_cast<double>(along) * kIcosahedron[to][0],
                static_cast<double>(n - along) * kIcosahedron[from][1] + static_cast<double>(along) * kIcosahedron[to][1],
                static_cast<double>(n - along) * kIcosahedron[from][2] + static_cast<double>(along) * kIcosahedron[to][2],
            };
            store(index, p, true);
            return static_cast<uint32_t>(index);
        }
        // Interior point (i ≥ 1, j ≥ 1, i + j ≤ n − 1), numbered row by row within its face.
        const size_t per_face = (n - 1) * (n - 2) / 2;
        size_t local = 0;
        for (size_t row = 1; row < i; ++row) local += n - 1 - row;
        local += j - 1;
        index = 12 + kEdgeCount * (n - 1) + f * per_face + local;
        double p[3] = {0, 0, 0};
        for (int axis = 0; axis < 3; ++axis) {
            for (int k = 0; k < 3; ++k) p[axis] += static_cast<double>(weight[k]) * kIcosahedron[corner[k]][axis];
        }
        store(index, p, true);
        return static_cast<uint32_t>(index);
    };

    // Each face's "upward" triangles keep the face's winding, and so do the "downward" ones
    // between them, so every triangle faces outwards like its face.
    size_t t = 0;
    const auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        mesh.indices[t++] = a;
        mesh.indices[t++] = b;
        mesh.indices[t++] = c;
    };
    for (size_t f = 0; f < 20; ++f) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; i + j < n; ++j) {
                triangle(lattice(f, i, j), lattice(f, i + 1, j), lattice(f, i, j + 1));
                if (i + j + 1 < n) triangle(lattice(f, i + 1, j), lattice(f, i + 1, j + 1), lattice(f, i, j + 1));
            }
        }
    }
    return mesh;
}

constexpr Mesh<1> kMesh1 = make_mesh<1>();
constexpr Mesh<2> kMesh2 = make_mesh<2>();
constexpr Mesh<3> kMesh3 = make_mesh<3>();
constexpr Mesh<4> kMesh4 = make_mesh<4>();
constexpr Mesh<5> kMesh5 = make_mesh<5>();

}  // namespace

const std::array<float, 3 * icosphere_vertex_count(1)> icosphere1_vertices = kMesh1.vertices;
const std::array<uint32_t, icosphere_index_count(1)> icosphere1_indices = kMesh1.indices;
const std::array<float, 3 * icosphere_vertex_count(2)> icosphere2_vertices = kMesh2.vertices;
const std::array<uint32_t, icosphere_index_count(2)> icosphere2_indices = kMesh2.indices;
const std::array<float, 3 * icosphere_vertex_count(3)> icosphere3_vertices = kMesh3.vertices;
const std::array<uint32_t, icosphere_index_count(3)> icosphere3_indices = kMesh3.indices;
const std::array<float, 3 * icosphere_vertex_count(4)> icosphere4_vertices = kMesh4.vertices;
const std::array<uint32_t, icosphere_index_count(4)> icosphere4_indices = kMesh4.indices;
const std::array<float, 3 * icosphere_vertex_count(5)> icosphere5_vertices = kMesh5.vertices;
const std::array<uint32_t, icosphere_index_count(5)> icosphere5_indices = kMesh5.indices;

// The errors are the stored single-precision constants the level choice is defined by.
const std::array<Icosphere, kIcosphereLevels> icospheres = {{
    {icosphere1_vertices.data(), icosphere_vertex_count(1), icosphere1_indices.data(), icosphere_index_count(1),
     0.14935176f},
    {icosphere2_vertices.data(), icosphere_vertex_count(2), icosphere2_indices.data(), icosphere_index_count(2),
     0.038060855f},
    {icosphere3_vertices.data(), icosphere_vertex_count(3), icosphere3_indices.data(), icosphere_index_count(3),
     0.00804476f},
    {icosphere4_vertices.data(), icosphere_vertex_count(4), icosphere4_indices.data(), icosphere_index_count(4),
     0.00178534f},
    {icosphere5_vertices.data(), icosphere_vertex_count(5), icosphere5_indices.data(), icosphere_index_count(5),
     0.00041807123f},
}};

}  // namespace renderer
