/*
 * Builds random test strokes and hands 2D trimmed pieces to whichever list the pen reads.
 * random_curve draws every vertex from the one engine it is given. lifted_to_plane copies a 2D
 * piece into z = 0, keeping its widths, gradient ranges and path index. add_piece picks the list
 * by pen shape.
 */
#include "random_strokes.hpp"

std::vector<renderer::PathVertex2> random_curve(std::mt19937& random, int count, glm::dvec2 lo, glm::dvec2 hi,
                                                double handle) {
    std::uniform_real_distribution<double> x(lo.x, hi.x), y(lo.y, hi.y), offset(-handle, handle);
    std::vector<renderer::PathVertex2> vertices;
    for (int v = 0; v < count; ++v) {
        renderer::PathVertex2 vertex;
        vertex.point.x = x(random);
        vertex.point.y = y(random);
        glm::dvec2 h;
        h.x = offset(random);
        h.y = offset(random);
        // The handles sit at point − h and point + h, so each vertex is the midpoint of its two
        // handles and lies on the line between them.
        vertex.in = vertex.point - h;
        vertex.out = vertex.point + h;
        vertices.push_back(vertex);
    }
    return vertices;
}

renderer::TrimmedPath3 lifted_to_plane(const renderer::TrimmedPath2& piece) {
    renderer::TrimmedPath3 lifted;
    for (const renderer::PathVertex2& v : piece.vertices) {
        renderer::PathVertex3 v3;
        v3.point = glm::dvec3(v.point, 0.0);
        v3.in = glm::dvec3(v.in, 0.0);
        v3.out = glm::dvec3(v.out, 0.0);
        lifted.vertices.push_back(v3);
    }
    lifted.width_start = piece.width_start;
    lifted.width_end = piece.width_end;
    lifted.gradient_start = piece.gradient_start;
    lifted.gradient_end = piece.gradient_end;
    lifted.path_index = piece.path_index;
    return lifted;
}

void add_piece(renderer::PreRenderData& data, const renderer::TrimmedPath2& piece) {
    if (data.pen_shape == PenShape::Sphere) {
        data.trimmed_paths_3d.push_back(lifted_to_plane(piece));
    } else {
        data.trimmed_paths.push_back(piece);
    }
}
