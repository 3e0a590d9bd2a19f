#include "TiledCopyGradients.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "GradientProcess.hpp"
#include "ParamTable.hpp"
#include "gpu_gradients.hpp"

namespace {

using renderer::TiledGradientCopy;
using renderer::TiledGradients;

// FinalizeGradient takes a stop within 1e-10 of an end for the end itself (its snap, its
// edge-stop and its closing tests). The stops kept apart at each end of a copy's gradient
// reach twice as far, and one stop further on either side: the stops the end's colour is
// sampled between, and a hard step's two halves.
constexpr double kEndReach = 2e-10;
// The shader indexes the tiled list with 32-bit integers.
constexpr uint64_t kMaxListStops = UINT32_MAX;

// The period's stops as FinalizeGradient meets them: tiled at whole offsets from
// `first_tile` on, blended, then shifted by a copy's cycle and squeezed by the repeat.
struct TiledList {
    std::vector<ArbGradientPt> tile;  // one tile, blended and sorted
    int64_t first_tile = 0;
    uint64_t size = 0;  // the last tile lacks the transition into a next one
    double repeat = 1.0;
    // The positions of stops [exact_first, exact_first + exact.size()) as the tiling and
    // blending of the whole list make them; elsewhere the tile's own plus the tile offset,
    // which may differ from them in the last place.
    std::vector<double> exact;
    uint64_t exact_first = 0;

    double position(uint64_t n) const {
        if (n >= exact_first && n - exact_first < exact.size()) return exact[n - exact_first];
        return tile[n % tile.size()].position + static_cast<double>(first_tile + static_cast<int64_t>(n / tile.size()));
    }
    ArbGradientPt stop(uint64_t n) const {
        ArbGradientPt s = tile[n % tile.size()];
        s.position = position(n);
        return s;
    }
    // Where FinalizeGradient moves stop n of a copy shifted by `shift`.
    double finished(uint64_t n, double shift) const {
        double p = position(n) + shift;
        if (repeat != 1.0) p *= 1.0 / repeat;
        return p;
    }
    // The first stop whose finished position is not `before` (the list is in order).
    template <typename Before>
    uint64_t first_not(double shift, Before before) const {
        uint64_t lo = 0, hi = size;
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (before(finished(mid, shift))) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }
};

// The list's own positions of tiles `from` to `to` (offsets), as tiling the prepared stops and
// blending the tiled list makes them: with the transition into tile `to` + 1 where there is
// one (`last` is the list's last tile). None where a tile's blending adds other stops than
// the first tile's (transitions a rounding away from the narrowest blended).
std::optional<std::vector<double>> exact_positions(const std::vector<ArbGradientPt>& prepared, double blending,
                                                   size_t tile_size, size_t into_next, int64_t from, int64_t to,
                                                   int64_t last) {
    std::vector<ArbGradientPt> tiled;
    const int64_t end = std::min(to + 1, last);
    tiled.reserve(prepared.size() * static_cast<size_t>(end - from + 1));
    for (int64_t k = from; k <= end; ++k) {
        for (ArbGradientPt stop : prepared) {
            stop.position += static_cast<double>(k);
            tiled.push_back(stop);
        }
    }
    apply_gradient_blending(tiled, blending);
    const size_t tiles = static_cast<size_t>(to - from + 1);
    const size_t expected = tile_size * static_cast<size_t>(end - from + 1) - into_next;
    if (tiled.size() != expected) return std::nullopt;
    tiled.resize(std::min(tiled.size(), tiles * tile_size));
    sort_gradient(tiled);
    std::vector<double> positions;
    positions.reserve(tiled.size());
    for (const ArbGradientPt& stop : tiled) positions.push_back(stop.position);
    return positions;
}

// One tile of the tiled and blended list in order, and how many stops at its end are the
// transition into the next tile, which the last tile does without.
std::vector<ArbGradientPt> blended_tile(const std::vector<ArbGradientPt>& stops, double blending, bool tiled,
                                        size_t& into_next) {
    std::vector<ArbGradientPt> inner = stops;
    apply_gradient_blending(inner, blending);
    into_next = 0;
    if (!tiled || stops.empty()) {
        sort_gradient(inner);
        return inner;
    }
    std::vector<ArbGradientPt> tile = stops;
    ArbGradientPt next = stops.front();
    next.position += 1.0;
    tile.push_back(next);
    apply_gradient_blending(tile, blending);
    tile.pop_back();
    into_next = tile.size() - inner.size();
    sort_gradient(tile);
    return tile;
}

// Stop indices [begin, end).
struct IndexRange {
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t size() const { return end > begin ? end - begin : 0; }
};

// What one copy keeps apart: the stops around each end of its gradient, and between them
// the run that stays as the list has it. A run is empty where the ends' stops meet.
struct CopyParts {
    double shift = 0.0;
    IndexRange start, end, run;
    CopyColours colours;
    bool master_after_finish = false;
    uint32_t palette = 0;
};

CopyParts copy_parts(const TiledList& list, double shift) {
    CopyParts parts;
    parts.shift = shift;
    auto window = [&](double at) {
        const uint64_t first = list.first_not(shift, [&](double p) { return p < at - kEndReach; });
        const uint64_t beyond = list.first_not(shift, [&](double p) { return p <= at + kEndReach; });
        return IndexRange{first > 0 ? first - 1 : 0, std::min(beyond + 1, list.size)};
    };
    parts.start = window(0.0);
    parts.end = window(1.0);
    if (parts.start.end < parts.end.begin) {
        parts.run = {parts.start.end, parts.end.begin};
    } else {
        parts.start.end = std::max(parts.start.end, parts.end.end);
        parts.end = {parts.start.end, parts.start.end};
    }
    return parts;
}

// The run's first and last stops lie strictly inside the ends' stops, so that a finished
// stop tells by its position alone which end it belongs to; where they do not (stops that
// share a position), the run joins the ends.
void settle_run(const TiledList& list, CopyParts& parts) {
    if (parts.run.size() == 0) return;
    if (list.finished(parts.start.end - 1, parts.shift) < list.finished(parts.end.begin, parts.shift)) return;
    parts.start.end = parts.end.end;
    parts.end = {parts.start.end, parts.start.end};
    parts.run = {};
}

// Stops kept apart for a copy, before they are finished: its ends' stops, two ends and two
// pads at most.
uint64_t kept_stops(const CopyParts& parts) { return parts.start.size() + parts.end.size() + 4; }

// The colour of stop n of the list in the given colours of the tile.
ArbGradientPt coloured(const TiledList& list, const std::vector<ArbGradientPt>& colours, uint64_t n) {
    ArbGradientPt s = colours[n % colours.size()];
    s.position = list.stop(n).position;
    return s;
}

// Copy `parts`' gradient: its ends' stops finished as FinalizeGradient finishes the whole
// list (which only they can tell from the list itself), split at the run, and padded as the
// upload pads a gradient that does not reach 0 or 1.
void finish_copy(const TiledList& list, const GradientSettings& settings, double master_opacity_percent,
                 const std::vector<ArbGradientPt>& plain, const std::vector<ArbGradientPt>& faded,
                 const CopyParts& parts, TiledGradientCopy& copy) {
    const std::vector<ArbGradientPt>& colours = parts.master_after_finish ? plain : faded;
    std::vector<ArbGradientPt> ends;
    ends.reserve(kept_stops(parts));
    for (const IndexRange& range : {parts.start, parts.end}) {
        for (uint64_t n = range.begin; n < range.end; ++n) ends.push_back(coloured(list, colours, n));
    }
    const bool hard = settings.blending <= 0.0f;
    FinalizeGradient(ends, parts.shift, list.repeat, settings.repeat_mode == kGradientRepeatWrapCycles, hard,
                     settings.color_space, settings.gamma);
    if (parts.master_after_finish) apply_master_opacity(ends, master_opacity_percent);

    const bool has_run = parts.run.size() > 0;
    size_t split = ends.size();
    if (has_run) {
        const double last_of_start = list.finished(parts.start.end - 1, parts.shift);
        split = static_cast<size_t>(std::partition_point(ends.begin(), ends.end(), [&](const ArbGradientPt& s) {
                                        return s.position <= last_of_start;
                                    }) -
                                    ends.begin());
    }
    copy.head.assign(ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(split));
    copy.tail.assign(ends.begin() + static_cast<std::ptrdiff_t>(split), ends.end());

    // Without a run every stop is the head's; with one, neither part is empty: the head keeps
    // stop start.end - 1 and the tail stop end.begin, which settle_run keeps apart, both
    // finished inside (0, 1) where finishing neither moves nor culls them. So only a copy
    // without stops has no stop to pad from, and is padded transparent.
    if (copy.head.empty()) copy.head.push_back({0.0, 0.0f, 0.0f, 0.0f, 0.0f});
    ArbGradientPt first = copy.head.front();
    if (first.position > 0.0) {
        first.position = 0.0;
        copy.head.insert(copy.head.begin(), first);
    }
    ArbGradientPt last = copy.tail.empty() ? copy.head.back() : copy.tail.back();
    if (last.position < 1.0) {
        last.position = 1.0;
        copy.tail.push_back(last);
    }
    recolour(copy.head, parts.colours);
    recolour(copy.tail, parts.colours);
    copy.shift = parts.shift;
    copy.run_begin = parts.run.begin;
    copy.run_end = parts.run.end;
    copy.palette = parts.palette;
}

bool within_reach(double value, double scale) { return std::abs(value * scale) < renderer::kTiledReach; }

}  // namespace

TiledCopies tile_copy_gradients(const GradientPeriod& period, double master_opacity_percent,
                                const CopyGradientSettings& settings, bool cycle_per_copy, uint64_t stop_budget) {
    TiledCopies result;
    const GradientSettings& s = period.settings;
    const bool tiled = repeat_mode_tiles(s.repeat_mode);
    const double repeat = s.repeat;
    if (!(std::isfinite(repeat) && repeat > 0.0) || !std::isfinite(s.cycle)) return result;
    // Prepared stops are in order but where a mirror folded stops beyond 1 back over others.
    auto by_position = [](const ArbGradientPt& a, const ArbGradientPt& b) { return a.position < b.position; };
    if (!std::is_sorted(period.stops.begin(), period.stops.end(), by_position)) return result;

    TiledList list;
    list.repeat = repeat;
    double base_cycle = s.cycle;
    int64_t tiles = 0;
    if (tiled) {
        const TileReach reach = tile_reach(s.cycle, repeat);
        if (!(reach.tiles >= 0.0)) return result;
        tiles = static_cast<int64_t>(reach.tiles);
        base_cycle = reach.cycle;
    }
    size_t into_next = 0;
    list.tile = blended_tile(period.stops, s.blending, tiled, into_next);
    list.first_tile = -tiles;
    const uint64_t tile_count = static_cast<uint64_t>(2 * tiles + 1);
    if (!list.tile.empty()) {
        // Tiles that overlap would interleave their stops in the finished list.
        const double front = list.tile.front().position, back = list.tile.back().position;
        if (!std::isfinite(front) || !std::isfinite(back) || (tiled && !(back - front <= 1.0))) return result;
        if (list.tile.size() * tile_count > kMaxListStops) return result;
        list.size = list.tile.size() * tile_count - into_next;
    }
    const double scale = repeat != 1.0 ? 1.0 / repeat : 1.0;
    const bool reachable = std::all_of(list.tile.begin(), list.tile.end(), [&](const ArbGradientPt& stop) {
        return within_reach(stop.position, scale);
    });
    if (!reachable || !within_reach(static_cast<double>(tiles), scale)) return result;

    // Every copy's parts and colours, and what they need on the GPU, before anything is built.
    const int32_t copies = std::clamp(settings.copies, 0, kMaxTotalCopies);
    std::vector<CopyParts> parts;
    parts.reserve(static_cast<size_t>(copies));
    std::map<std::pair<float, float>, uint32_t> palettes;
    uint64_t kept = 0;
    uint64_t touched_begin = list.size, touched_end = 0;
    for (int32_t j = 0; j < copies; ++j) {
        double shift = base_cycle;
        const bool own_cycle = cycle_per_copy && j > 0;
        if (own_cycle) {
            shift = settings.cycle / 360.0 * j + base_cycle;
            if (tiled) shift -= std::trunc(shift);
        }
        if (!std::isfinite(shift)) return result;
        CopyParts p = copy_parts(list, shift);
        if (p.run.size() > 0 && !(within_reach(shift, scale) && renderer::exact_position(shift))) return result;
        // A copy finished from the base gradient had "Master Opacity" applied after its
        // finishing, one finished from the cycle data before it.
        p.master_after_finish = !own_cycle;
        p.colours = copy_colours(settings, j);
        if (!p.colours.changes_nothing()) {
            const float hue = std::isfinite(p.colours.hue_shift) ? p.colours.hue_shift : 0.0f;
            p.palette = palettes.try_emplace({p.colours.fade, hue}, static_cast<uint32_t>(palettes.size() + 1))
                            .first->second;
        }
        kept += kept_stops(p);
        touched_begin = std::min(touched_begin, p.start.begin);
        touched_end = std::max(touched_end, p.end.end);  // the end's stops reach furthest
        parts.push_back(p);
    }
    // The tiles whose own positions the copies' ends and runs take.
    const uint64_t period_size = list.tile.size();
    int64_t from = 0, to = -1;
    if (period_size > 0 && touched_begin < touched_end) {
        from = list.first_tile + static_cast<int64_t>(touched_begin / period_size);
        to = list.first_tile + static_cast<int64_t>((touched_end - 1) / period_size);
    }
    const uint64_t exact_stops = period_size * static_cast<uint64_t>(to - from + 1);
    result.tileable = true;
    // The tile's positions and colours, each further palette's colours, the tiles' offsets,
    // the list's own positions and the stops kept apart.
    result.stops = period_size * (palettes.size() + 2) + tile_count + exact_stops + kept;
    if (result.stops > stop_budget) return result;

    if (exact_stops > 0) {
        auto exact = exact_positions(period.stops, s.blending, period_size, into_next, from, to, tiles);
        const bool placeable = exact && std::all_of(exact->begin(), exact->end(), [](double position) {
                                   return renderer::exact_position(position).has_value();
                               });
        if (!placeable) {
            result.tileable = false;
            return result;
        }
        list.exact = std::move(*exact);
        list.exact_first = static_cast<uint64_t>(from - list.first_tile) * period_size;
    }
    // A run that joins its ends (stops sharing a position) makes them longer: counted again.
    uint64_t settled = 0;
    for (CopyParts& p : parts) {
        settle_run(list, p);
        settled += kept_stops(p);
    }
    if (settled > kept) {
        result.stops += settled - kept;
        if (result.stops > stop_budget) return result;
    }

    TiledGradients& g = result.gradients;
    g.first_tile = list.first_tile;
    g.last_tile = static_cast<int32_t>(tiles);
    g.scale = scale;
    g.positions = list.exact;
    g.positions_first = list.exact_first;
    std::vector<ArbGradientPt> faded = list.tile;
    apply_master_opacity(faded, master_opacity_percent);
    g.palettes.assign(palettes.size() + 1, faded);
    for (const auto& [key, index] : palettes) recolour(g.palettes[index], {key.first, key.second});
    g.copies.resize(parts.size());
    for (size_t j = 0; j < parts.size(); ++j) {
        finish_copy(list, s, master_opacity_percent, list.tile, faded, parts[j], g.copies[j]);
    }
    return result;
}
