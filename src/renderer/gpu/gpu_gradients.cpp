/*
 * Builds the stop lists, positions and records the stroke shader reads from either plain gradient
 * lists or the tiled form, and converts doubles into and out of the shader's two fixed-point
 * forms. The overload taking a RenderInput picks the tiled builder whenever copies exist, else the
 * list builder. gradient_stop_count bounds the same totals beforehand so a frame can be refused
 * before anything is built. The tiled builder lays out positions (the period's, then each tile's
 * offset), colors (every palette padded to the period's length) and exact (the list's own
 * positions), then one record per copy indexing into them. stops_as_read, double_of and
 * float_of_fixed decode what the builders encode, so the CPU can reproduce what the shader
 * searches.
 */
#include "gpu_gradients.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace renderer {

// An upper bound, not an exact count: each list or copy is allowed two pad stops even where it
// gets fewer.
uint64_t gradient_stop_count(const RenderInput& input) {
    const TiledGradients& tiled = input.tiled;
    if (tiled.copies.empty()) {
        uint64_t count = 0;
        // The upload pads each list with at most two end stops.
        for (const auto& stops : input.gradients) count += stops.size() + 2;
        return count;
    }
    const uint64_t period = tiled.palettes.empty() ? 0 : tiled.palettes.front().size();
    // Negative when last_tile < first_tile; clamped to no tiles below, as the builder's loop makes
    // none.
    const int64_t tiles = int64_t{tiled.last_tile} - tiled.first_tile + 1;
    uint64_t count = period * (tiled.palettes.size() + 1) + static_cast<uint64_t>(std::max<int64_t>(tiles, 0)) +
                     tiled.positions.size();
    for (const TiledGradientCopy& copy : tiled.copies) count += copy.head.size() + copy.tail.size() + 2;
    return count;
}

namespace {

ColorStop color_stop(const ArbGradientPt& s) {
    return {{s.red, s.green, s.blue, s.alpha}, static_cast<float>(s.position), {0, 0, 0}};
}

}  // namespace

GpuGradients build_gpu_gradients(std::vector<std::vector<ArbGradientPt>> gradients) {
    GpuGradients out;
    for (auto& stops : gradients) {
        // A stop without a finite position has no place on the gradient; the shader needs
        // every gradient to span [0, 1] with at least two comparable stops.
        std::erase_if(stops, [](const ArbGradientPt& s) { return !std::isfinite(s.position); });
        // Finished gradients come sorted.
        auto by_position = [](const ArbGradientPt& a, const ArbGradientPt& b) { return a.position < b.position; };
        // The sort is stable, so stops sharing a position keep their given order.
        if (!std::is_sorted(stops.begin(), stops.end(), by_position)) {
            std::stable_sort(stops.begin(), stops.end(), by_position);
        }
        // Erasing can empty a list; its one transparent-black stop at 0 is copied to 1 below,
        // giving the two stops the shader needs.
        if (stops.empty()) stops.push_back({0.0, 0.0f, 0.0f, 0.0f, 0.0f});
        // E.g. stops at 0.3 and 0.8 become 0, 0.3, 0.8, 1, with the end copies holding the nearest
        // stop's colour.
        if (stops.front().position > 0.0) {
            ArbGradientPt first = stops.front();
            first.position = 0.0;
            stops.insert(stops.begin(), first);
        }
        if (stops.back().position < 1.0) {
            ArbGradientPt last = stops.back();
            last.position = 1.0;
            stops.push_back(last);
        }
        GradientRecord record{};
        record.head_start = static_cast<uint32_t>(out.stops.size());
        for (const ArbGradientPt& s : stops) out.stops.push_back(color_stop(s));
        // A list record's run and tail are empty (run_begin = run_end = 0 from
        // value-initialisation), so only its head is searched.
        record.head_end = record.tail_start = record.tail_end = static_cast<uint32_t>(out.stops.size());
        out.records.push_back(record);
    }
    return out;
}

GpuGradients build_gpu_gradients(const TiledGradients& tiled) {
    GpuGradients out;
    const std::vector<ArbGradientPt> none;
    const std::vector<ArbGradientPt>& period = tiled.palettes.empty() ? none : tiled.palettes.front();
    const auto length = static_cast<uint32_t>(period.size());
    // Period positions are scaled by tiled.scale; tile offsets follow from tiles_start.
    for (const ArbGradientPt& s : period) out.positions.push_back(fixed_position(s.position, tiled.scale));
    const auto tiles_start = static_cast<uint32_t>(out.positions.size());
    for (int64_t k = tiled.first_tile; k <= tiled.last_tile; ++k) {
        out.positions.push_back(fixed_position(static_cast<double>(k), tiled.scale));
    }
    for (const auto& palette : tiled.palettes) {
        for (size_t i = 0; i < length; ++i) {
            // A palette shorter than the period (the record says otherwise) reads black.
            const ArbGradientPt s = i < palette.size() ? palette[i] : ArbGradientPt{0.0, 0.0f, 0.0f, 0.0f, 0.0f};
            out.colors.push_back({{s.red, s.green, s.blue, s.alpha}});
        }
    }
    // Stops in all tiles: e.g. a period of 4 over tiles 2..4 gives 12.
    const uint64_t list_end = uint64_t{length} * static_cast<uint64_t>(std::max<int64_t>(
                                                     int64_t{tiled.last_tile} - tiled.first_tile + 1, 0));
    // One unplaceable position disables runs for every copy; its slot is still filled with zero so
    // later indices stay aligned.
    bool placed = true;
    for (double position : tiled.positions) {
        const std::optional<ExactPosition> exact = exact_position(position);
        placed = placed && exact.has_value();
        out.exact.push_back(exact.value_or(ExactPosition{}));
    }
    int scale_exponent = 0;
    const double scale_fraction = std::frexp(tiled.scale, &scale_exponent);
    // frexp's fraction lies in [0.5, 1), so this is a 53-bit integer: e.g. scale 3 gives 0.75 ×
    // 2^53 with exponent 2, read back as mantissa × 2^(2 − 53) = 3.
    const auto scale_mantissa = static_cast<uint64_t>(std::ldexp(scale_fraction, 53));
    // The exact positions cover list indices [positions_first, exact_end).
    const uint64_t exact_end = tiled.positions_first + tiled.positions.size();
    for (const TiledGradientCopy& copy : tiled.copies) {
        GradientRecord record{};
        // A run needs the list's own positions of its stops and a shift held exactly; one
        // without is left out (the render driver never makes one).
        const std::optional<ExactPosition> exact_shift = exact_position(copy.shift);
        const bool run = copy.run_begin < copy.run_end && copy.run_end <= list_end && list_end <= UINT32_MAX &&
                         copy.palette < tiled.palettes.size() && placed && exact_shift &&
                         copy.run_begin >= tiled.positions_first && copy.run_end <= exact_end &&
                         std::isfinite(tiled.scale) && tiled.scale > 0.0;
        record.head_start = static_cast<uint32_t>(out.stops.size());
        for (const ArbGradientPt& s : copy.head) out.stops.push_back(color_stop(s));
        record.head_end = record.tail_start = static_cast<uint32_t>(out.stops.size());
        for (const ArbGradientPt& s : copy.tail) out.stops.push_back(color_stop(s));
        // The shader looks between two stops: a copy with fewer gets transparent ones.
        const uint64_t count = copy.head.size() + copy.tail.size() + (run ? copy.run_end - copy.run_begin : 0);
        // A copy with no stops gets transparent stops at 0 and 1; one with a single stop gets one
        // at 1.
        for (uint64_t pad = count; pad < 2; ++pad) out.stops.push_back(color_stop({double(pad), 0.0f, 0.0f, 0.0f, 0.0f}));
        record.tail_end = static_cast<uint32_t>(out.stops.size());
        if (run) {
            record.run_begin = static_cast<uint32_t>(copy.run_begin);
            record.run_end = static_cast<uint32_t>(copy.run_end);
            const FixedPosition shift = fixed_position(copy.shift, tiled.scale);
            record.shift[0] = shift.low;
            record.shift[1] = shift.high;
            std::copy(std::begin(exact_shift->words), std::end(exact_shift->words), record.exact_shift);
            record.scale_mantissa[0] = static_cast<uint32_t>(scale_mantissa);
            record.scale_mantissa[1] = static_cast<uint32_t>(scale_mantissa >> 32);
            record.scale_exponent = scale_exponent - 53;
            // Stop n's own position is exact[n - positions_first]: the index wraps around.
            record.exact_start = static_cast<uint32_t>(0 - tiled.positions_first);
        }
        record.period_length = length;
        record.tiles_start = tiles_start;
        // Palettes sit one after another in colors, each period_length long.
        record.colors_start = copy.palette * length;
        out.records.push_back(record);
    }
    return out;
}

GpuGradients build_gpu_gradients(const RenderInput& input) {
    return input.tiled.copies.empty() ? build_gpu_gradients(input.gradients) : build_gpu_gradients(input.tiled);
}

FixedPosition fixed_position(double x, double y) {
    // The product split into its rounded value and the rest (exact), each scaled exactly.
    const double product = x * y;
    // fma yields the exact rounding error of the product, so product + rest equals x·y exactly.
    const double rest = std::fma(x, y, -product);
    int64_t fixed = 0;
    // Outside the fixed point's reach (or not a number) a position is 0; the caller keeps
    // every position it needs well inside.
    if (std::abs(product) < 2 * kTiledReach) {
        const double scaled = std::ldexp(product, FIXED_POSITION_BITS);
        const double whole = std::nearbyint(scaled);
        // The scaled product's fractional part and the scaled rest are added before the single
        // rounding, so the result is x·y rounded once to nearest.
        fixed = static_cast<int64_t>(whole) + std::llround((scaled - whole) + std::ldexp(rest, FIXED_POSITION_BITS));
    }
    const auto bits = static_cast<uint64_t>(fixed);
    return {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
}

std::optional<ExactPosition> exact_position(double v) {
    // The negated comparison also rejects NaN.
    if (!(std::abs(v) < 0x1p26)) return std::nullopt;
    if (v == 0.0) return ExactPosition{};
    int exponent = 0;
    // |v| = mantissa × 2^(exponent − 53).
    const auto mantissa = static_cast<uint64_t>(std::ldexp(std::frexp(std::abs(v), &exponent), 53));
    // |v| × 2^EXACT_POSITION_BITS = mantissa × 2^shift.
    const int shift = exponent - 53 + EXACT_POSITION_BITS;
    uint64_t low = 0, high = 0;
    if (shift < 0) {
        // Bits shifted out must be zero: e.g. v = 2^-101 has mantissa 2^52 and shift −53, bit 52
        // is lost, so it is refused.
        if (shift <= -64 || (mantissa & ((uint64_t{1} << -shift) - 1)) != 0) return std::nullopt;
        low = mantissa >> -shift;
    } else if (shift < 64) {
        low = mantissa << shift;
        // Shift 0 is taken apart because shifting a 64-bit value by 64 is undefined.
        high = shift == 0 ? 0 : mantissa >> (64 - shift);
    } else {
        high = mantissa << (shift - 64);
    }
    if (v < 0.0) {
        // 128-bit two's complement negation: invert both words, carrying into the high word only
        // when the low word wraps to zero.
        low = ~low + 1;
        high = ~high + (low == 0 ? 1 : 0);
    }
    return ExactPosition{{static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32), static_cast<uint32_t>(high),
                          static_cast<uint32_t>(high >> 32)}};
}

namespace {

// The double an exact position holds (it was made from one).
double double_of(const ExactPosition& p) {
    uint64_t low = (uint64_t{p.words[1]} << 32) | p.words[0];
    uint64_t high = (uint64_t{p.words[3]} << 32) | p.words[2];
    const bool negative = high >> 63;
    if (negative) {
        low = ~low + 1;
        high = ~high + (low == 0 ? 1 : 0);
    }
    // Each part holds the bits of the double on its side of bit 64: both steps are exact.
    const double magnitude = std::ldexp(static_cast<double>(high), 64) + static_cast<double>(low);
    return std::ldexp(negative ? -magnitude : magnitude, -EXACT_POSITION_BITS);
}

}  // namespace

std::vector<ColorStop> stops_as_read(const GpuGradients& gradients, size_t g) {
    std::vector<ColorStop> out;
    // An index past the records yields no stops.
    if (g >= gradients.records.size()) return out;
    const GradientRecord& r = gradients.records[g];
    for (uint32_t i = r.head_start; i < r.head_end; ++i) out.push_back(gradients.stops[i]);
    const ExactPosition shift{{r.exact_shift[0], r.exact_shift[1], r.exact_shift[2], r.exact_shift[3]}};
    const double scale = std::ldexp(static_cast<double>((uint64_t{r.scale_mantissa[1]} << 32) | r.scale_mantissa[0]),
                                    r.scale_exponent);
    // Runs are empty whenever period_length is 0, since a run needs run_end ≤ list_end, so the
    // modulo below never divides by zero.
    for (uint32_t n = r.run_begin; n < r.run_end; ++n) {
        // Rounded to double after the sum and again after the scale, then to float, as the
        // record's layout describes.
        const double shifted = double_of(gradients.exact[r.exact_start + n]) + double_of(shift);
        const PaletteColor& c = gradients.colors[r.colors_start + n % r.period_length];
        out.push_back({{c.color[0], c.color[1], c.color[2], c.color[3]}, static_cast<float>(shifted * scale), {0, 0, 0}});
    }
    for (uint32_t i = r.tail_start; i < r.tail_end; ++i) out.push_back(gradients.stops[i]);
    return out;
}

float float_of_fixed(FixedPosition p) {
    // The two words reinterpreted as a signed 64-bit value.
    const auto fixed = static_cast<int64_t>((uint64_t{p.high} << 32) | p.low);
    // One rounding, of the integer to float; the power of two is exact.
    return std::ldexp(static_cast<float>(fixed), -FIXED_POSITION_BITS);
}

}  // namespace renderer
