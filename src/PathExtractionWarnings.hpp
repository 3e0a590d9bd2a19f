// What path acquisition noticed in a frame that the user should hear about.
#pragma once

struct PathExtractionWarnings {
    // A shape layer holds a parametric rectangle, ellipse or star, which has no vertices to read.
    bool parametric_shape = false;
};
static_assert(sizeof(PathExtractionWarnings) == 1);
