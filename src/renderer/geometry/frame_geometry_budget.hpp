// One bound on the geometry of a whole frame, shared by all its pieces and every pen. Each
// pen keeps its pieces bounded, but a frame may hold a hundred thousand pieces (a long path
// dashed at the shortest period), whose sum would otherwise be limited only by memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry_lists.hpp"
#include "path_budget.hpp"
#include "records.hpp"
#include "stroke_geometry.hpp"
#include "timer.hpp"

namespace renderer {

// Past the budget the frame is assembled again with both flattening tolerances multiplied
// by a power of this, at most the kMaxFrameCoarsenings-th, the same for every pen; a frame
// that fits none is refused.
inline constexpr double kFrameCoarsening = 4.0;
inline constexpr int kMaxFrameCoarsenings = 6;

// The factor of the `coarsening`-th power of kFrameCoarsening.
constexpr double coarsening_scale(int coarsening) {
    double scale = 1.0;
    for (int i = 0; i < coarsening; ++i) scale *= kFrameCoarsening;
    return scale;
}
// Pieces, evenly spread over the frame, whose geometry at each coarser tolerance predicts
// the whole frame's, so that the frame is rarely assembled more than twice.
inline constexpr size_t kBudgetSamplePieces = 1024;
// Path vertices past which a frame of few but long pieces (a path of thousands of vertices
// in a thousand copies) is predicted from a sample too, of about this many vertices.
inline constexpr size_t kBudgetSampleVertices = size_t{1} << 16;

// The flattening tolerance parameters' largest value: no advice asks for more.
inline constexpr double kLargestFlatteningTolerance = 10.0;

// What a refusal of a frame past its geometry advises besides fewer or simpler paths.
struct GeometryAdvice {
    uint64_t copies = 1;          // "Total Copies" of the frame (1: no repeater count to advise)
    uint64_t copies_fit = 0;      // about how many copies would fit, foreseen; 0: none
    bool raise_tolerance = true;  // "Path Flattening Tolerance" lies below its largest value
    std::string compounding;      // as in PreRenderData
};
// The advice a frame's data gives: its copies, the repeater parameters that compound and
// whether its path tolerance can still be raised; `copies_fit` is left to the caller.
GeometryAdvice geometry_advice(const PreRenderData& data);

// The user's notice for a frame drawn with its tolerances raised `tolerance_scale` times.
std::string coarsened_notice(double tolerance_scale);
// The user's message for a frame past the budget's `quantity` ("vertices", "indices",
// "patches" or "bytes") at the coarsest tolerances, with what the advice allows: "at most" a
// count of copies (foreseen, not known), the compounding parameters nearer 100 %, a higher
// "Path Flattening Tolerance" where it can still be raised; as many as fit the message.
std::string coarsening_refusal(const std::string& quantity, const GeometryBudget& budget,
                               const GeometryAdvice& advice = {});

// The user's message when `least`, the least geometry a frame's pieces make at any tolerance it
// may be drawn with (least_frame_geometry up to coarsening_scale(kMaxFrameCoarsenings)), passes
// the budget; nothing when it does not. The copies it advises are foreseen from `least`.
std::optional<std::string> least_geometry_refusal(const GeometryBudget& least, const GeometryBudget& budget,
                                                  GeometryAdvice advice = {});

struct BudgetedGeometry {
    StrokeGeometry geometry;
    double tolerance_scale = 1.0;        // the factor both tolerances were drawn with
    std::optional<std::string> refusal;  // the user's message when no coarsening fit
    std::optional<std::string> notice;   // the user's message when the frame was coarsened to fit
};

// The frame's geometry within its budget: as asked when it fits; else at the first power of
// kFrameCoarsening that the sample of its pieces predicts to fit, when the whole frame then
// does fit, or else at a higher one found as below; else nothing but the refusal. A frame whose
// pieces need more than the budget at any tolerance is refused before any attempt (by the count
// pre_render carried, where there is one and the frame has a cull window). An attempt
// stops once its pieces pass the budget, so none holds much more than the budget; what it got
// through foretells the first power that could fit, which is tried next (and, where that
// skipped powers and fits, the powers below it until one does not), so that the power chosen
// is the first that fits above one that does not.
// Every attempt, the sample's included, is assembled with the frame's cull window and on the
// frame's context.
struct FrameAssembly {
    GeometryBudget budget = kFrameGeometryBudget;
    std::optional<CullWindow> cull_window;
    // Lends its threads and spare memory; without one the frame is assembled on the calling
    // thread alone.
    GeometryContext* context = nullptr;
    // When given (by path index), the paths left out because they draw nothing
    // (paths_drawing_nothing): their pieces make no geometry.
    const std::vector<bool>* left_out_paths = nullptr;
};
BudgetedGeometry assemble_within_budget(const PreRenderData& data, int32_t width, int32_t height, Timer& timer,
                                        const FrameAssembly& frame = {});

}  // namespace renderer
