// The five unit-sphere meshes the sphere pen draws its balls with: the icosahedron with
// each face cut into n² triangles (n = 2^(level−1)) and every point pushed onto the sphere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace renderer {

// Frequency n of a level: 10n² + 2 vertices and 20n² triangles.
constexpr size_t icosphere_frequency(size_t level) { return size_t{1} << (level - 1); }
constexpr size_t icosphere_vertex_count(size_t level) {
    return 10 * icosphere_frequency(level) * icosphere_frequency(level) + 2;
}
constexpr size_t icosphere_index_count(size_t level) {
    return 3 * 20 * icosphere_frequency(level) * icosphere_frequency(level);
}

// Vertices as float triples, triangles as index triples wound counter-clockwise seen from
// outside. Every level lists the icosahedron's 12 vertices first.
extern const std::array<float, 3 * icosphere_vertex_count(1)> icosphere1_vertices;
extern const std::array<uint32_t, icosphere_index_count(1)> icosphere1_indices;
extern const std::array<float, 3 * icosphere_vertex_count(2)> icosphere2_vertices;
extern const std::array<uint32_t, icosphere_index_count(2)> icosphere2_indices;
extern const std::array<float, 3 * icosphere_vertex_count(3)> icosphere3_vertices;
extern const std::array<uint32_t, icosphere_index_count(3)> icosphere3_indices;
extern const std::array<float, 3 * icosphere_vertex_count(4)> icosphere4_vertices;
extern const std::array<uint32_t, icosphere_index_count(4)> icosphere4_indices;
extern const std::array<float, 3 * icosphere_vertex_count(5)> icosphere5_vertices;
extern const std::array<uint32_t, icosphere_index_count(5)> icosphere5_indices;

struct Icosphere {
    const float* vertices;
    size_t vertex_count;  // vertices, three floats each
    const uint32_t* indices;
    size_t index_count;  // indices, three per triangle
    // Smallest gap, over all edges, between the unit sphere and the edge's midpoint.
    float error;
};

inline constexpr size_t kIcosphereLevels = 5;

// Levels 1 to 5 in order.
extern const std::array<Icosphere, kIcosphereLevels> icospheres;

}  // namespace renderer
