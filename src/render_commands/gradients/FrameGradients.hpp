// The gradients a frame hands the renderer: its copies' gradients as parts of one tiled list
// where the gradient tiles so, else as lists of their own; or, where they would need more
// stops on the GPU than a frame may hold, the words that refuse the frame before any of them
// is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CopyGradients.hpp"
#include "GradientFinish.hpp"
#include "records.hpp"

struct FrameGradients {
    renderer::TiledGradients tiled;
    std::vector<std::vector<ArbGradientPt>> lists;
    std::optional<std::string> refusal;
};

// `stop_budget` is the renderer's (MAX_GRADIENT_STOPS); tests pass smaller ones.
FrameGradients build_frame_gradients(const GradientPeriod& period, double master_opacity_percent,
                                     const CopyGradientSettings& settings, bool cycle_per_copy,
                                     uint64_t stop_budget);
