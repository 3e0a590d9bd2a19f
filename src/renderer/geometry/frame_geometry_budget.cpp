#include "frame_geometry_budget.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "least_geometry.hpp"

namespace renderer {

namespace {

std::string quantity_text(const std::string& name, const GeometryBudget& budget) {
    if (name == "vertices") return std::to_string(budget.vertices) + " vertices";
    if (name == "indices") return std::to_string(budget.indices) + " indices";
    if (name == "patches") return std::to_string(budget.patches) + " patches";
    return std::to_string(budget.bytes >> 20) + " MiB of geometry";
}

template <typename Piece>
uint64_t vertices_of(const std::vector<Piece>& pieces) {
    uint64_t n = 0;
    for (const Piece& piece : pieces) n += piece.vertices.size();
    return n;
}

uint64_t piece_vertices(const PreRenderData& data) {
    return vertices_of(data.trimmed_paths) + vertices_of(data.trimmed_paths_3d);
}

// Every k-th piece of the frame, k chosen so that at most kBudgetSamplePieces pieces and
// about kBudgetSampleVertices vertices are taken.
struct SampledFrame {
    PreRenderData data;
    double weight = 1.0;  // the frame's size per sampled size
};

template <typename Piece>
std::vector<Piece> every_kth(const std::vector<Piece>& pieces, size_t k) {
    std::vector<Piece> taken;
    for (size_t i = 0; i < pieces.size(); i += k) taken.push_back(pieces[i]);
    return taken;
}

uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

SampledFrame sample_frame(const PreRenderData& data, uint64_t vertices) {
    SampledFrame sample;
    const size_t pieces = data.trimmed_paths.size() + data.trimmed_paths_3d.size();
    const uint64_t by_pieces = std::max<uint64_t>(1, ceil_div(pieces, kBudgetSamplePieces));
    const uint64_t by_vertices = ceil_div(vertices, kBudgetSampleVertices);
    const auto k = static_cast<size_t>(std::max(by_pieces, by_vertices));
    sample.data = PreRenderData{data.pen_shape,
                                data.thickness_graph,
                                every_kth(data.trimmed_paths, k),
                                every_kth(data.trimmed_paths_3d, k),
                                data.path_configs,
                                data.path_to_screen,
                                data.cap,
                                data.cap_limit,
                                data.join,
                                data.join_limit,
                                data.path_tolerance,
                                data.width_tolerance,
                                std::nullopt,
                                data.compounding};
    // The sample stands for the frame by what it was thinned for: its pieces, or, for a
    // frame of few long pieces, their vertices.
    const size_t taken = sample.data.trimmed_paths.size() + sample.data.trimmed_paths_3d.size();
    const uint64_t taken_vertices = piece_vertices(sample.data);
    if (by_vertices > by_pieces && taken_vertices > 0) {
        sample.weight = static_cast<double>(vertices) / static_cast<double>(taken_vertices);
    } else {
        sample.weight = taken ? static_cast<double>(pieces) / static_cast<double>(taken) : 1.0;
    }
    return sample;
}

// The whole frame's size predicted from the sample's at this scale; nothing when the
// prediction passes the budget (the sample's assembly stops at its share of it).
std::optional<GeometryBudget> predict(const SampledFrame& sample, int32_t width, int32_t height,
                                      double tolerance_scale, const FrameAssembly& frame) {
    const GeometryBudget& budget = frame.budget;
    auto share = [&](uint64_t v) { return static_cast<uint64_t>(static_cast<double>(v) / sample.weight); };
    const GeometryBudget sample_budget{share(budget.vertices), share(budget.indices), share(budget.patches),
                                       share(budget.bytes)};
    Timer timer;
    AssemblyOptions options;
    options.tolerance_scale = tolerance_scale;
    options.budget = &sample_budget;
    options.cull_window = frame.cull_window;
    options.context = frame.context;
    options.left_out_paths = frame.left_out_paths;
    const GeometryBudget size = geometry_size(assemble_stroke_geometry(sample.data, width, height, timer, options));
    auto scaled = [&](uint64_t v) { return static_cast<uint64_t>(std::ceil(static_cast<double>(v) * sample.weight)); };
    const GeometryBudget predicted{scaled(size.vertices), scaled(size.indices), scaled(size.patches),
                                   scaled(size.bytes)};
    if (exceeded_quantity(predicted, budget)) return std::nullopt;
    return predicted;
}

// The prediction, but never more than the budget: room reserved for a frame that fits.
GeometryBudget within(const GeometryBudget& predicted, const GeometryBudget& budget) {
    return {std::min(predicted.vertices, budget.vertices), std::min(predicted.indices, budget.indices),
            std::min(predicted.patches, budget.patches), 0};
}

// The whole frame's size at an attempt's tolerances, foreseen from what the attempt got
// through before it stopped: its size scaled by the share of the frame's path vertices in the
// pieces it went through. Pieces stopped part way count whole, so the forecast falls short
// rather than over.
GeometryBudget foreseen(const GeometryBudget& size, const AttemptProgress& progress, uint64_t frame_vertices) {
    const uint64_t seen = progress.path_vertices.load();
    if (seen == 0 || seen >= frame_vertices) return size;
    const double factor = static_cast<double>(frame_vertices) / static_cast<double>(seen);
    auto scaled = [&](uint64_t v) { return static_cast<uint64_t>(std::ceil(static_cast<double>(v) * factor)); };
    return {scaled(size.vertices), scaled(size.indices), scaled(size.patches), scaled(size.bytes)};
}

// The first coarsening after `failed` that a frame foreseen at `size` there could fit: what the
// pens make above what they make at any tolerance falls at most as fast as the tolerance rises
// (a ball a level coarser has a quarter of the vertices; points along curves and ring and arc
// sizes fall with its square root), so no earlier one fits unless the frame falls faster.
int soonest_fit(int failed, const GeometryBudget& size, const GeometryBudget& least, const GeometryBudget& budget) {
    auto fits = [&](uint64_t foreseen, uint64_t floor, uint64_t limit, int steps) {
        const double excess = static_cast<double>(foreseen > floor ? foreseen - floor : 0);
        return static_cast<double>(floor) + excess / coarsening_scale(steps) <= static_cast<double>(limit);
    };
    for (int next = failed + 1; next < kMaxFrameCoarsenings; ++next) {
        const int steps = next - failed;
        if (fits(size.vertices, least.vertices, budget.vertices, steps) &&
            fits(size.indices, least.indices, budget.indices, steps) &&
            fits(size.patches, least.patches, budget.patches, steps) &&
            fits(size.bytes, least.bytes, budget.bytes, steps)) {
            return next;
        }
    }
    return kMaxFrameCoarsenings;
}

}  // namespace

std::string coarsened_notice(double tolerance_scale) {
    return "the strokes of this frame were drawn with the flattening tolerances raised " +
           std::to_string(static_cast<long long>(tolerance_scale)) + " times, to fit the geometry one frame may hold";
}

GeometryAdvice geometry_advice(const PreRenderData& data) {
    GeometryAdvice advice;
    for (const PathConfig& config : data.path_configs) {
        advice.copies = std::max<uint64_t>(advice.copies, uint64_t{config.gradient_index} + 1);
    }
    advice.raise_tolerance = data.path_tolerance < kLargestFlatteningTolerance;
    advice.compounding = data.compounding;
    return advice;
}

namespace {

// How many of `copies` alike copies fit `limit` where all of them make `size`; 0 for none.
uint64_t copies_within(uint64_t copies, uint64_t size, uint64_t limit) {
    if (size <= limit) return copies;
    return static_cast<uint64_t>(static_cast<double>(copies) * static_cast<double>(limit) / static_cast<double>(size));
}

// The fewest copies of the frame that fit every quantity of the budget, were they alike.
uint64_t copies_fitting(uint64_t copies, const GeometryBudget& size, const GeometryBudget& budget) {
    return std::min({copies_within(copies, size.vertices, budget.vertices),
                     copies_within(copies, size.indices, budget.indices),
                     copies_within(copies, size.patches, budget.patches),
                     copies_within(copies, size.bytes, budget.bytes)});
}

// `head` and as much of the advice as fits the user's message, the fewer or simpler paths last.
std::string advised(const std::string& head, const GeometryAdvice& advice, bool tolerance, const std::string& fewer) {
    std::vector<std::string> items;
    if (advice.copies > 1 && advice.copies_fit > 0 && advice.copies_fit < advice.copies) {
        items.push_back("set \"Total Copies\" to at most " + std::to_string(advice.copies_fit));
    }
    if (!advice.compounding.empty()) items.push_back("bring " + advice.compounding + " nearer 100 %");
    if (tolerance && advice.raise_tolerance) items.push_back("raise \"Path Flattening Tolerance\"");
    items.push_back(fewer);
    // "a", "a or b", "a, b, or c".
    const auto text_of = [&](const std::vector<std::string>& kept) {
        std::string text = head;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            text += (i == 0 ? "" : i + 1 < kept.size() ? ", " : kept.size() == 2 ? " or " : ", or ") + kept[i];
        }
        return text;
    };
    std::vector<std::string> kept;
    for (const std::string& item : items) {
        kept.push_back(item);
        if (text_of(kept).size() > kMaxUserMessageBytes) kept.pop_back();
    }
    return text_of(kept);
}

}  // namespace

std::string coarsening_refusal(const std::string& quantity, const GeometryBudget& budget,
                               const GeometryAdvice& advice) {
    return advised("the strokes need more than the " + quantity_text(quantity, budget) +
                       " a frame may hold, even flattened " +
                       std::to_string(static_cast<long long>(coarsening_scale(kMaxFrameCoarsenings))) +
                       " times coarser; ",
                   advice, true, "draw fewer, shorter or simpler paths or longer dashes");
}

// Raising the tolerances cannot help such a frame; fewer or simpler strokes can.
std::optional<std::string> least_geometry_refusal(const GeometryBudget& least, const GeometryBudget& budget,
                                                  GeometryAdvice advice) {
    const std::optional<std::string> over = exceeded_quantity(least, budget);
    if (!over) return std::nullopt;
    advice.copies_fit = copies_fitting(advice.copies, least, budget);
    return advised("the strokes need at least " + quantity_text(*over, least) + " at any tolerance, over the " +
                       quantity_text(*over, budget) + " a frame may hold; ",
                   advice, false, "use fewer paths, copies or path vertices, or longer dashes");
}

BudgetedGeometry assemble_within_budget(const PreRenderData& data, int32_t width, int32_t height, Timer& timer,
                                        const FrameAssembly& frame) {
    BudgetedGeometry result;
    const GeometryBudget& budget = frame.budget;
    // What no tolerance brings under the budget is refused before anything is assembled. For a
    // frame with a cull window the count pre-render carried stands: counted again, it took about
    // a twentieth of the assembly of a hundred thousand small pieces.
    const GeometryBudget least = frame.cull_window && data.least_culled_geometry
                                     ? *data.least_culled_geometry
                                     : least_frame_geometry(data, coarsening_scale(kMaxFrameCoarsenings),
                                                            frame.cull_window.has_value(), frame.context);
    GeometryAdvice advice = geometry_advice(data);
    result.refusal = least_geometry_refusal(least, budget, advice);
    if (result.refusal) return result;
    AssemblyOptions options;
    options.budget = &budget;
    options.cull_window = frame.cull_window;
    options.context = frame.context;
    options.left_out_paths = frame.left_out_paths;
    int coarsening = 0;
    // A frame of many pieces, or of a few long ones, is first predicted from a sample, so that
    // a frame far past the budget is not assembled up to it once per coarsening; the
    // prediction also sizes the lists at once.
    std::optional<GeometryBudget> room;
    const size_t pieces = data.trimmed_paths.size() + data.trimmed_paths_3d.size();
    const uint64_t vertices = piece_vertices(data);
    if (pieces > kBudgetSamplePieces || (pieces > 1 && vertices > kBudgetSampleVertices)) {
        const SampledFrame sample = sample_frame(data, vertices);
        std::optional<GeometryBudget> predicted;
        for (; coarsening < kMaxFrameCoarsenings; ++coarsening) {
            predicted = predict(sample, width, height, coarsening_scale(coarsening), frame);
            if (predicted) break;
        }
        if (predicted) room = within(*predicted, budget);
    }
    // The attempts: `failed` the highest coarsening known not to fit (the sample's verdict below
    // its first), `fitted` the lowest known to fit, whose geometry is `best`.
    const int first = coarsening;
    int failed = first - 1;
    std::optional<int> fitted;
    StrokeGeometry best;
    std::optional<std::string> over;
    GeometryBudget over_foreseen;  // the whole frame's size as the last attempt past the budget foretold it
    for (int next = first;;) {
        AttemptProgress progress;
        options.progress = &progress;
        options.tolerance_scale = coarsening_scale(next);
        options.reserve = room && next == first ? &*room : nullptr;
        StrokeGeometry geometry = assemble_stroke_geometry(data, width, height, timer, options);
        const GeometryBudget size = geometry_size(geometry);
        if (const std::optional<std::string> passed = exceeded_quantity(size, budget)) {
            over = passed;
            over_foreseen = foreseen(size, progress, vertices);
            failed = next;
            if (frame.context) frame.context->lists.give_back(std::move(geometry));
        } else {
            if (fitted && frame.context) frame.context->lists.give_back(std::move(best));
            best = std::move(geometry);
            fitted = next;
        }
        if (fitted) {
            // A jump may have passed over a coarsening that fits: the ones below are tried
            // down to one that does not.
            if (*fitted - 1 <= failed) break;
            next = *fitted - 1;
        } else {
            if (failed >= kMaxFrameCoarsenings) break;
            next = soonest_fit(failed, over_foreseen, least, budget);
        }
    }
    if (fitted) {
        result.geometry = std::move(best);
        result.tolerance_scale = coarsening_scale(*fitted);
        if (*fitted > 0) {
            result.notice = coarsened_notice(result.tolerance_scale);
        }
        return result;
    }
    advice.copies_fit = copies_fitting(advice.copies, over_foreseen, budget);
    result.refusal = coarsening_refusal(*over, budget, advice);
    return result;
}

}  // namespace renderer
