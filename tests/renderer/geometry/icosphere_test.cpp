/*
 * Checks the precomputed icosphere meshes in the renderer's tables, level by level. The tests
 * cover vertex and index counts, that each level points at its named arrays, the stored error
 * values, level one's exact icosahedron order and corners, and the closed-surface invariants of
 * every level. Loops run level from 1 to kIcosphereLevels but index icospheres at level − 1.
 * Vertices are read through a helper that treats the vertex table as packed x, y, z floats.
 */
#include "icosphere.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include <glm/glm.hpp>

namespace {

using renderer::icospheres;

// Vertex i occupies floats 3i to 3i+2. Widening them to doubles lets the distance, cross and
// length checks below run without float rounding.
glm::dvec3 vertex(const renderer::Icosphere& mesh, uint32_t i) {
    return {mesh.vertices[3 * i], mesh.vertices[3 * i + 1], mesh.vertices[3 * i + 2]};
}

TEST(Icosphere, CountsFollowTheFrequency) {
    const size_t vertices[] = {12, 42, 162, 642, 2562};
    const size_t indices[] = {60, 240, 960, 3840, 15360};
    const float* vertex_tables[] = {renderer::icosphere1_vertices.data(), renderer::icosphere2_vertices.data(),
                                    renderer::icosphere3_vertices.data(), renderer::icosphere4_vertices.data(),
                                    renderer::icosphere5_vertices.data()};
    const uint32_t* index_tables[] = {renderer::icosphere1_indices.data(), renderer::icosphere2_indices.data(),
                                      renderer::icosphere3_indices.data(), renderer::icosphere4_indices.data(),
                                      renderer::icosphere5_indices.data()};
    for (size_t level = 1; level <= renderer::kIcosphereLevels; ++level) {
        SCOPED_TRACE(level);
        // n is the number of edge splits, 2^(level−1). For example, level 3 gives n = 4, so
        // 10·16+2 = 162 vertices and 60·16 = 960 indices, matching the literal tables.
        const size_t n = size_t{1} << (level - 1);
        const renderer::Icosphere& mesh = icospheres[level - 1];
        EXPECT_EQ(mesh.vertex_count, 10 * n * n + 2);
        EXPECT_EQ(mesh.index_count, 3 * 20 * n * n);
        EXPECT_EQ(mesh.vertex_count, vertices[level - 1]);
        EXPECT_EQ(mesh.index_count, indices[level - 1]);
        // These compare pointers, so each mesh must refer to the named table's own storage.
        EXPECT_EQ(mesh.vertices, vertex_tables[level - 1]);
        EXPECT_EQ(mesh.indices, index_tables[level - 1]);
    }
}

TEST(Icosphere, StoredErrors) {
    // The comparison is exact, so a regenerated table whose error differs by even one float step
    // fails here.
    const float expected[] = {0.14935176f, 0.038060855f, 0.00804476f, 0.00178534f, 0.00041807123f};
    for (size_t level = 0; level < renderer::kIcosphereLevels; ++level) {
        EXPECT_EQ(icospheres[level].error, expected[level]);
    }
}

TEST(Icosphere, LevelOneIsTheIcosahedronInItsOrder) {
    const uint32_t triangles[] = {0, 1, 2,  1, 0,  5,  0, 2,  3,  0, 3,  4,  0,  4, 5,  1,  5,  10, 2,  1,
                                  6, 3, 2,  7, 4,  3,  8, 5,  4,  9, 1,  10, 6,  2, 6,  7,  3,  7,  8,  4,
                                  8, 9, 5,  9, 10, 6,  10, 11, 7, 6, 11, 8,  7,  11, 9, 8,  11, 10, 9,  11};
    // Level one's triangle order is pinned entry by entry, and the failure message names the
    // mismatching index.
    for (size_t i = 0; i < 60; ++i) EXPECT_EQ(renderer::icosphere1_indices[i], triangles[i]) << i;
    // Poles on the y axis, rings at y = ∓1/√5.
    const glm::dvec3 corners[] = {{0, -1, 0},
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
                                  {0, 1, 0}};
    for (const renderer::Icosphere& mesh : icospheres) {
        for (uint32_t i = 0; i < 12; ++i) {
            // A tolerance of 2e-5 covers float storage and the six-decimal rounding of the corner
            // literals. The check runs on every level, not just level one.
            EXPECT_LT(glm::distance(vertex(mesh, i), corners[i]), 2e-5) << i;
        }
    }
}

// Unit radius, outward winding, no degenerate or repeated triangle, a closed surface in which
// every edge is shared by exactly two triangles running it in opposite directions, and the
// smallest edge-midpoint gap equal to the stored error.
TEST(Icosphere, MeshInvariants) {
    for (size_t level = 1; level <= renderer::kIcosphereLevels; ++level) {
        SCOPED_TRACE(level);
        const renderer::Icosphere& mesh = icospheres[level - 1];
        for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
            ASSERT_NEAR(glm::length(vertex(mesh, i)), 1.0, 2e-5) << i;
        }
        // Each key is a (from, to) edge in the winding order of the triangle that uses it.
        std::map<std::pair<uint32_t, uint32_t>, int> directed;
        double smallest_gap = 1.0;
        for (size_t t = 0; t < mesh.index_count; t += 3) {
            const uint32_t ids[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
            for (uint32_t id : ids) ASSERT_LT(id, mesh.vertex_count);
            const glm::dvec3 a = vertex(mesh, ids[0]), b = vertex(mesh, ids[1]), c = vertex(mesh, ids[2]);
            const glm::dvec3 normal = glm::cross(b - a, c - a);
            // A positive dot product with the vertex sum means the face normal points away from
            // the origin. A degenerate triangle gives a zero normal and fails as well.
            ASSERT_GT(glm::dot(normal, a + b + c), 0.0) << "triangle " << t / 3 << " faces inwards";
            for (int k = 0; k < 3; ++k) {
                ++directed[{ids[k], ids[(k + 1) % 3]}];
                const glm::dvec3 mid = 0.5 * (vertex(mesh, ids[k]) + vertex(mesh, ids[(k + 1) % 3]));
                // This is how far the edge's chord midpoint sinks below the unit sphere.
                smallest_gap = std::min(smallest_gap, 1.0 - glm::length(mid));
            }
        }
        // Each triangle adds three directed edges, so a map as large as index_count holds no
        // repeats.
        EXPECT_EQ(directed.size(), mesh.index_count);  // no directed edge twice
        for (const auto& [edge, count] : directed) {
            ASSERT_EQ(count, 1);
            // Every directed edge must have its reverse, so each undirected edge joins exactly two
            // triangles wound in opposite directions.
            ASSERT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
        }
        // Euler: V − E + F = 2 for a closed sphere-like surface.
        const auto edges = static_cast<long>(directed.size() / 2);
        // At level one this is 12 − 30 + 20 = 2.
        EXPECT_EQ(static_cast<long>(mesh.vertex_count) - edges + static_cast<long>(mesh.index_count / 3), 2);
        // The tolerance grows with the error once the error passes 0.1. At level one it is
        // 1e-5·1.49 ≈ 1.5e-5; every finer level uses 1e-5.
        EXPECT_NEAR(smallest_gap, mesh.error, 1e-5 * std::max(1.0, 10.0 * mesh.error));
    }
}

TEST(Icosphere, LevelsStartWithTheSameTwelveVertices) {
    for (size_t level = 2; level <= renderer::kIcosphereLevels; ++level) {
        for (uint32_t i = 0; i < 12; ++i) {
            EXPECT_EQ(vertex(icospheres[level - 1], i), vertex(icospheres[0], i));
        }
    }
}

}  // namespace
