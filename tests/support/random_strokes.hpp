// Pieces for scenes of many strokes: random curves, and 2D pieces lifted into the plane z = 0
// for the sphere pen.
#pragma once

#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "records.hpp"

// `count` vertices of a curve through points drawn uniformly from [lo, hi], each with handles
// mirrored about it by an offset drawn from [−handle, handle] per coordinate. Draws x, y and
// the two offsets of each vertex in that order, so a seed always makes the same curve.
std::vector<renderer::PathVertex2> random_curve(std::mt19937& random, int count, glm::dvec2 lo, glm::dvec2 hi,
                                                double handle);

// The piece in the plane z = 0, with its ranges and path.
renderer::TrimmedPath3 lifted_to_plane(const renderer::TrimmedPath2& piece);

// Adds the piece to the list the data's pen draws: as it is, or lifted into the plane z = 0
// for the sphere pen.
void add_piece(renderer::PreRenderData& data, const renderer::TrimmedPath2& piece);
