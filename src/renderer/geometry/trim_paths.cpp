#include "trim_paths.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dash.hpp"
#include "arc_lengths.hpp"
#include "trim_prepare.hpp"

namespace renderer {

namespace {

// Where x lies along [a, b], limited to [0, 1]. A range without extent (a zero-length
// dash or trim) gives 0 rather than 0 / 0.
double range_fraction(double x, double a, double b) {
    if (!(b > a)) {
        return 0.0;
    }
    return clamp_unit((x - a) / (b - a));
}

// The ranges a piece's scopes are measured against, in fractions of its path:
// `trim` is the trim range, `dash` the dash's full range (or, without dashes, the trim
// range when trimming simultaneously and the kept part when trimming individually).
struct ScopeRanges {
    double trim0, trim1;
    double dash0, dash1;
};

// The start and end of a piece [t0, t1] along the profile or gradient of `scope`.
std::pair<double, double> scope_range(Scope scope, double t0, double t1, const ScopeRanges& r,
                                      double progression_offset, double length, double total) {
    switch (scope) {
        case Scope::IndividualDashes:
            return {range_fraction(t0, r.dash0, r.dash1), range_fraction(t1, r.dash0, r.dash1)};
        case Scope::IndividualTrims:
            return {range_fraction(t0, r.trim0, r.trim1), range_fraction(t1, r.trim0, r.trim1)};
        case Scope::MultiplePaths:
            return {range_fraction(progression_offset + length * t0, 0.0, total),
                    range_fraction(progression_offset + length * t1, 0.0, total)};
        default:
            return {clamp_unit(t0), clamp_unit(t1)};
    }
}

template <typename Path>
class Trimmer {
public:
    using Vertex = typename decltype(Path::vertices)::value_type;
    using Piece = TrimmedPath<Vertex>;

    Trimmer(const std::vector<Path>& paths, const TrimSettings& settings, const SeenStretches& seen)
        : paths_(paths), width_scope_(settings.width_scope), gradient_scope_(settings.gradient_scope), seen_(seen),
          far_(settings.far) {}

    TrimmedFrame<Vertex> run(const TrimSettings& settings) {
        const PreparedDash dash = prepare_dash(settings.dash);
        if (dash.draw_nothing) {
            return {};
        }
        pattern_ = dash.pattern;
        budget_ = settings.budget;
        const TrimMultiplePaths mode = settings.mode;
        measure(settings.path_progression_order, settings.trim_order, mode, settings.empty);
        const std::vector<std::size_t> order = visiting_order(settings.path_progression_order);
        FrameThinning& thinning = frame_.thinning;
        thinning.dashes = pattern_.has_value();
        thinning.copies = 0;
        std::optional<uint32_t> copy;  // the copy being laid out
        std::size_t copy_pieces = 0, copy_unseen = 0;  // where it starts in the lists
        for (std::size_t i : order) {
            const uint32_t path_copy = i < settings.copies.size() ? settings.copies[i] : 0;
            if (!copy || path_copy != *copy) {
                copy = path_copy;
                ++thinning.copies;
                copy_pieces = frame_.pieces.size();
                copy_unseen = frame_.unseen.size();
            }
            const bool first_copy = thinning.copies == 1;
            thinning.first_copy_paths += first_copy;
            // Past the budget the rest of the paths are only counted, for the message.
            const Path& path = paths_[i];
            if (frame_.thinned() || path.vertices.size() < 2 || !(lengths_[i] > 0.0)) {
                continue;
            }
            const std::size_t path_pieces = frame_.pieces.size(), path_unseen = frame_.unseen.size();
            begin_path(i);
            if (mode == TrimMultiplePaths::Individually) {
                if (!settings.trims.empty() && joined_offsets_[i]) {
                    trim_individually(prepare_trim(settings.trims[0]), *joined_offsets_[i]);
                }
            } else if (i < settings.trims.size()) {
                trim_simultaneously(prepare_trim(settings.trims[i]));
            }
            if (!frame_.thinned()) {
                join_seam(path);
                continue;
            }
            // Out of budget: a later copy goes whole, and without dashes a path of the first
            // copy does; the first copy's dashes are kept as far as they were laid.
            if (!first_copy) {
                cut_back(copy_pieces, copy_unseen);
                thinning.copies_drawn = thinning.copies - 1;
            } else if (!pattern_) {
                cut_back(path_pieces, path_unseen);
                thinning.first_copy_paths_drawn = thinning.first_copy_paths - 1;
            } else {
                join_seam(path);
            }
        }
        in_index_order(order);
        return std::move(frame_);
    }

private:
    // The progression order's paths (each once, those in range), then any it leaves out in
    // index order: the order in which the paths are laid out and, past the budget, kept.
    std::vector<std::size_t> visiting_order(const std::vector<uint64_t>& progression) const {
        const std::size_t n = paths_.size();
        std::vector<bool> placed(n, false);
        std::vector<std::size_t> order;
        order.reserve(n);
        for (uint64_t p : progression) {
            if (p < n && !placed[p]) {
                placed[p] = true;
                order.push_back(static_cast<std::size_t>(p));
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!placed[i]) order.push_back(i);
        }
        return order;
    }

    // Forgets the pieces and unseen parts laid from these sizes on.
    void cut_back(std::size_t pieces, std::size_t unseen) {
        frame_.pieces.resize(pieces);
        frame_.unseen.resize(unseen);
    }

    // The pieces of each path were laid out together, so ordering them by path keeps each
    // path's own in order.
    void in_index_order(const std::vector<std::size_t>& order) {
        if (std::is_sorted(order.begin(), order.end())) {
            return;
        }
        std::stable_sort(frame_.pieces.begin(), frame_.pieces.end(),
                         [](const Piece& a, const Piece& b) { return a.path_index < b.path_index; });
    }

    // Lengths of all paths (0 for one that cannot be measured or counts as empty), each
    // path's offset along the progression order and, when trimming individually, along the
    // trim order.
    void measure(const std::vector<uint64_t>& progression, const std::vector<uint64_t>& trim_order,
                 TrimMultiplePaths mode, const std::vector<bool>& empty) {
        const std::size_t n = paths_.size();
        tables_.resize(n);
        lengths_.assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            if ((i < empty.size() && empty[i]) || !vertices_finite(paths_[i].vertices)) {
                continue;
            }
            tables_[i] = ArcLengths(paths_[i].vertices, kSamplesPerSegment);
            const double length = tables_[i].back();
            lengths_[i] = std::isfinite(length) ? length : 0.0;
        }
        progression_offsets_.assign(n, 0.0);
        total_ = 0.0;
        for (uint64_t p : progression) {
            if (p < n) {
                progression_offsets_[p] = total_;
                total_ += lengths_[p];
            }
        }
        joined_offsets_.assign(n, std::nullopt);
        if (mode == TrimMultiplePaths::Individually) {
            double sum = 0.0;
            for (uint64_t p : trim_order) {
                if (p < n && !joined_offsets_[p]) {
                    joined_offsets_[p] = sum;
                    sum += lengths_[p];
                }
            }
        }
    }

    static bool vertices_finite(const std::vector<Vertex>& vertices) {
        auto finite = [](const auto& v) {
            for (glm::length_t c = 0; c < v.length(); ++c) {
                if (!std::isfinite(v[c])) {
                    return false;
                }
            }
            return true;
        };
        return std::all_of(vertices.begin(), vertices.end(),
                           [&](const Vertex& v) { return finite(v.point) && finite(v.in) && finite(v.out); });
    }

    void begin_path(std::size_t i) {
        index_ = i;
        length_ = lengths_[i];
        seam_start_.reset();
        seam_end_.reset();
        path_seen_.assign(1, kWholePath);
        if (seen_ && (pattern_ || (i < far_.size() && far_[i]))) {
            path_seen_ = seen_(i, tables_[i]);
        }
    }

    // Where the path is seen over lengths [0, 2·length]: a range past the end runs on over
    // the path's beginning.
    std::vector<Stretch> seen_over_two_laps() const {
        std::vector<Stretch> laps = path_seen_;
        for (const Stretch& s : path_seen_) {
            laps.push_back({s.start + length_, s.end + length_});
        }
        // Stretches of the first lap past the end and of the second before it may overlap.
        std::vector<Stretch> joined;
        std::sort(laps.begin(), laps.end(), [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
        for (const Stretch& s : laps) {
            if (!joined.empty() && s.start <= joined.back().end) {
                joined.back().end = std::max(joined.back().end, s.end);
            } else {
                joined.push_back(s);
            }
        }
        return joined;
    }

    // Lays the dashes of one range and keeps what it passed over unseen for the bounds.
    template <typename Visit>
    void lay(const DashRange& range, const std::vector<Stretch>& seen, Visit&& visit) {
        const DashLaying laid = lay_dashes(range, *pattern_, seen, dash_budget(), std::forward<Visit>(visit));
        dash_steps_ += laid.examined;
        // Cut short by a piece the budget refused, or by the positions running out.
        if (laid.cut_short) {
            mark_thinned(FrameThinning::Limit::DashSteps);
        }
        keep_unseen(range.from * length_, range.to * length_, seen);
    }

    // The parts of [a, b] (lengths over two laps) that no stretch of `seen` covers.
    void keep_unseen(double a, double b, const std::vector<Stretch>& seen) {
        double at = a;
        for (const Stretch& s : seen) {
            if (s.start > at) {
                keep_unseen_part(at, std::min(s.start, b));
            }
            at = std::max(at, s.end);
            if (at >= b) {
                return;
            }
        }
        keep_unseen_part(at, b);
    }

    void keep_unseen_part(double a, double b) {
        if (!(a < b)) {
            return;
        }
        if (a < length_) {
            cut_unseen(a, std::min(b, length_));
        }
        if (b > length_) {
            cut_unseen(std::max(a, length_) - length_, b - length_);
        }
    }

    void cut_unseen(double a, double b) {
        a = std::max(a, 0.0);
        b = std::min(b, length_);
        if (!(a < b)) {
            return;
        }
        Piece part;
        part.vertices = trim_path_by_length(paths_[index_].vertices, tables_[index_], a, b);
        part.path_index = index_;
        if (part.vertices.size() >= 2) {
            frame_.unseen.push_back(std::move(part));
        }
    }

    // Each path trimmed by its own range; the part past the end wraps onto the start.
    void trim_simultaneously(TrimRange range) {
        const double f = range.start;
        const double g = range.end;
        if (!(f < g)) {
            return;
        }
        if (!pattern_) {
            if (f < 1.0 && g > 0.0) {
                emit_seen(f, std::min(1.0, g), {f, g, f, g});
            }
            if (f < 2.0 && g > 1.0) {
                emit_seen(std::max(0.0, f - 1.0), std::min(1.0, g - 1.0), {f - 1.0, g - 1.0, f - 1.0, g - 1.0});
            }
            return;
        }
        // Dashes laid out from the trim start, each clipped to the trim range; the part of a
        // dash past the path's end wraps onto its beginning.
        lay({f, g, length_, pattern_->offset}, g > 1.0 ? seen_over_two_laps() : path_seen_, [&](const DashSpan& d) {
            const double t = d.kept_start, u = d.kept_end;
            if (t < 1.0 && u > 0.0) {
                emit_piece(t, std::min(1.0, u), {f, g, d.start, d.end});
            }
            if (t < 2.0 && u > 1.0) {
                emit_piece(std::max(0.0, t - 1.0), std::min(1.0, u - 1.0),
                           {f - 1.0, g - 1.0, d.start - 1.0, d.end - 1.0});
            }
            return !frame_.thinned();
        });
    }

    // One range over all paths joined in the trim order; `joined_offset` is where this
    // path starts along the joined length.
    void trim_individually(TrimRange range, double joined_offset) {
        if (!(range.start < range.end)) {
            return;
        }
        const double s = range.start < 1.0 ? range.start : range.start - 1.0;
        const double e = range.start < 1.0 ? range.end : range.end - 1.0;
        individual_pass(s, e, joined_offset);
        if (e > 1.0) {
            individual_pass(s - 1.0, e - 1.0, joined_offset);
        }
    }

    void individual_pass(double a, double b, double joined_offset) {
        const double o0 = (total_ * a - joined_offset) / length_;
        const double o1 = (total_ * b - joined_offset) / length_;
        const double t0 = std::max(0.0, o0);
        const double t1 = std::min(1.0, o1);
        if (!(t0 < t1)) {
            return;
        }
        if (!pattern_) {
            emit_seen(t0, t1, {o0, o1, t0, t1});
            return;
        }
        // The pattern runs on over the joined length, from one path into the next.
        const DashPattern& d = *pattern_;
        const double phase =
            wrap_into_period((total_ * a - joined_offset) + d.offset - t0 * length_, d.period);
        lay({t0, t1, length_, phase}, path_seen_, [&](const DashSpan& dash) {
            emit_piece(dash.kept_start, dash.kept_end, {o0, o1, dash.start, dash.end});
            return !frame_.thinned();
        });
    }

    std::size_t dash_budget() const {
        return dash_steps_ < budget_.dash_steps ? budget_.dash_steps - dash_steps_ : 0;
    }
    bool frame_full() const { return frame_.pieces.size() >= budget_.pieces; }

    // The first budget that left something out names the thinning.
    void mark_thinned(FrameThinning::Limit limit) {
        if (!frame_.thinned()) frame_.thinning.limit = limit;
    }

    // The piece [t0, t1] without dashes: whole where the path is seen all along it (every path
    // but a far one), else the parts its stretches see, the rest kept unseen for the bounds.
    void emit_seen(double t0, double t1, const ScopeRanges& ranges) {
        const double a = t0 * length_, b = t1 * length_;
        if (path_seen_.size() == 1 && path_seen_[0].start <= a && path_seen_[0].end >= b) {
            emit_piece(t0, t1, ranges);
            return;
        }
        for (const Stretch& s : path_seen_) {
            const double from = std::max(a, s.start), to = std::min(b, s.end);
            if (from < to) emit_piece(from / length_, to / length_, ranges);
        }
        keep_unseen(a, b, path_seen_);
    }

    // Appends the piece [t0, t1] (fractions of the current path) unless it is empty.
    void emit_piece(double t0, double t1, const ScopeRanges& ranges) {
        if (!(0.0 <= t0 && t0 < t1 && t1 <= 1.0)) {
            return;
        }
        if (frame_full()) {
            mark_thinned(FrameThinning::Limit::Pieces);
            return;
        }
        const Path& path = paths_[index_];
        std::vector<Vertex> vertices = trim_path_by_length(path.vertices, tables_[index_], length_ * t0, length_ * t1);
        if (vertices.size() < 2) {
            return;
        }
        if (t0 == 0.0) {
            seam_start_ = frame_.pieces.size();
        }
        if (t1 == 1.0) {
            seam_end_ = frame_.pieces.size();
        }
        const double offset = progression_offsets_[index_];
        const auto [w0, w1] = scope_range(width_scope_, t0, t1, ranges, offset, length_, total_);
        const auto [g0, g1] = scope_range(gradient_scope_, t0, t1, ranges, offset, length_, total_);
        Piece piece;
        piece.vertices = std::move(vertices);
        piece.width_start = w0;
        piece.width_end = w1;
        piece.gradient_start = g0;
        piece.gradient_end = g1;
        piece.path_index = index_;
        frame_.pieces.push_back(std::move(piece));
    }

    // A closed path whose pieces meet at its seam is drawn with a join there, not caps. The
    // seam's way in is the last segment that goes anywhere: a closing corner doubled before the
    // repeat of the first vertex leaves a zero-length segment there, which has no direction.
    void join_seam(const Path& path) {
        if (path.open || !seam_start_ || !seam_end_) {
            return;
        }
        const auto& v = path.vertices;
        std::size_t before = v.size() - 2;
        while (before > 0 && is_point_segment(v[before], v[before + 1])) {
            --before;
        }
        frame_.pieces[*seam_start_].vertex_before_start = v[before];
        frame_.pieces[*seam_end_].joined_at_end = true;
    }

    // All four control points of the segment at one place.
    static bool is_point_segment(const Vertex& a, const Vertex& b) {
        return a.point == a.out && a.out == b.in && b.in == b.point;
    }

    const std::vector<Path>& paths_;
    const Scope width_scope_;
    const Scope gradient_scope_;
    std::optional<DashPattern> pattern_;

    std::vector<ArcLengths> tables_;
    std::vector<double> lengths_;
    std::vector<double> progression_offsets_;
    std::vector<std::optional<double>> joined_offsets_;
    double total_ = 0.0;

    std::size_t index_ = 0;
    double length_ = 0.0;
    std::optional<std::size_t> seam_start_;
    std::optional<std::size_t> seam_end_;

    const SeenStretches& seen_;
    const std::vector<bool>& far_;
    std::vector<Stretch> path_seen_;  // the current path's, over one lap

    TrimmedFrame<Vertex> frame_;
    PathBudget budget_;
    std::size_t dash_steps_ = 0;
};

template <typename Path>
auto trim_frame_impl(const std::vector<Path>& paths, const TrimSettings& settings, const SeenStretches& seen) {
    return Trimmer<Path>(paths, settings, seen).run(settings);
}

TrimSettings settings_of(std::vector<Trim> trims, TrimMultiplePaths mode, const std::vector<uint64_t>& trim_order,
                         const std::vector<uint64_t>& path_progression_order, std::optional<Dash> dash,
                         Scope width_scope, Scope gradient_scope) {
    TrimSettings settings;
    settings.trims = std::move(trims);
    settings.mode = mode;
    settings.trim_order = trim_order;
    settings.path_progression_order = path_progression_order;
    settings.dash = dash;
    settings.width_scope = width_scope;
    settings.gradient_scope = gradient_scope;
    return settings;
}

}  // namespace

TrimmedFrame2 trim_frame(const std::vector<Path2>& paths, const TrimSettings& settings, const SeenStretches& seen) {
    return trim_frame_impl(paths, settings, seen);
}

TrimmedFrame3 trim_frame(const std::vector<Path3>& paths, const TrimSettings& settings, const SeenStretches& seen) {
    return trim_frame_impl(paths, settings, seen);
}

std::vector<TrimmedPath2> trim_paths(const std::vector<Path2>& paths, std::vector<Trim> trims,
                                     TrimMultiplePaths mode, const std::vector<uint64_t>& trim_order,
                                     const std::vector<uint64_t>& path_progression_order, std::optional<Dash> dash,
                                     Scope width_scope, Scope gradient_scope) {
    return trim_frame(paths, settings_of(std::move(trims), mode, trim_order, path_progression_order, dash,
                                         width_scope, gradient_scope))
        .pieces;
}

std::vector<TrimmedPath3> trim_paths(const std::vector<Path3>& paths, std::vector<Trim> trims,
                                     TrimMultiplePaths mode, const std::vector<uint64_t>& trim_order,
                                     const std::vector<uint64_t>& path_progression_order, std::optional<Dash> dash,
                                     Scope width_scope, Scope gradient_scope) {
    return trim_frame(paths, settings_of(std::move(trims), mode, trim_order, path_progression_order, dash,
                                         width_scope, gradient_scope))
        .pieces;
}

}  // namespace renderer
