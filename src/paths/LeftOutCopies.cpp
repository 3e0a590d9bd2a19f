/*
 * Decides whether stroke widths and path coordinates fit within renderer::kHeldMagnitude, and
 * words the message that names the copies left out, the parameters that compounded them and the
 * "Total Copies" value that keeps them. The anonymous helpers build quoted, joined parameter lists
 * that why and left_out_message assemble into one line, trimmed part by part to
 * kMaxUserMessageBytes.
 */
#include "LeftOutCopies.hpp"

#include <algorithm>
#include <cmath>

#include "path_budget.hpp"

namespace repeater {

namespace {

bool held(double coordinate, double width) {
    // NaN and infinities fail the finiteness test before the sum; with width 10 a coordinate
    // passes only when its magnitude is at most kHeldMagnitude minus 10.
    return std::isfinite(coordinate) && std::abs(coordinate) + width <= renderer::kHeldMagnitude;
}

template <typename Vec>
bool held(const Vec& p, double width) {
    for (glm::length_t i = 0; i < p.length(); ++i) {
        if (!held(p[i], width)) return false;
    }
    return true;
}

template <typename Path>
bool all_held(const Path& path, double width) {
    // Each vertex's point and both handles must pass; a path with no vertices counts as held.
    return std::all_of(path.vertices.begin(), path.vertices.end(), [width](const auto& v) {
        return held(v.point, width) && held(v.in, width) && held(v.out, width);
    });
}

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// "A", "A and B", "A, B and C".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // For A, B, C the separators are ", " before B and " and " before C.
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// The scales past 100 % on any axis.
std::vector<std::string> growing_scales(const Compounding& c) {
    static const char* const scales[] = {"Scale X", "Scale Y", "Scale Z"};
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        // The magnitude is compared, so -150 % grows copies just as 150 % does.
        if (std::abs(c.scale[i]) > 100.0) names.push_back(quoted(scales[i]));
    }
    return names;
}

// The parameters that carry copies farther from copy to copy: a scale past 100 % on any axis,
// else a step of the position.
std::vector<std::string> reach_names(const Compounding& c) {
    static const char* const positions[] = {"Position X", "Position Y", "Position Z"};
    std::vector<std::string> names = growing_scales(c);
    if (!names.empty()) return names;
    for (int i = 0; i < 3; ++i) {
        // Reached only when no scale grows; every nonzero position component is named.
        if (c.position[i] != 0.0) names.push_back(quoted(positions[i]));
    }
    return names;
}

// Which copies went: one, a run to the last, or some.
std::string which_copies(const LeftOutCopies& l) {
    const std::string all = std::to_string(l.copies);
    // indices must be non-empty; left_out_message calls this only then.
    const int32_t first = l.indices.front(), last = l.indices.back();
    if (l.indices.size() == 1) return "copy " + std::to_string(first) + " of " + all + " was left out";
    // With 10 copies, indices 7, 8, 9 form a run to the end (9 + 1 == 10 and three of them) and
    // read "copies 7 to 9 of 10"; indices 3, 7 read "2 of the 10 copies were left out, the first
    // copy 3".
    const bool run_to_end = last + 1 == l.copies && static_cast<std::size_t>(last - first + 1) == l.indices.size();
    if (run_to_end) {
        return "copies " + std::to_string(first) + " to " + std::to_string(last) + " of " + all + " were left out";
    }
    return std::to_string(l.indices.size()) + " of the " + all + " copies were left out, the first copy " +
           std::to_string(first);
}

std::string why(const LeftOutCopies& l, const Compounding& c) {
    const bool one = l.indices.size() == 1;
    // kHeldMagnitude is shown truncated to a whole number of pixels.
    const std::string held = std::to_string(static_cast<long long>(renderer::kHeldMagnitude)) + " pixels a frame holds";
    std::vector<std::string> names;
    // The width parameter named is "Width %" when it exceeds 100, else "Width +/-".
    if (l.width) names.push_back(quoted(c.widths.percent > 100.0 ? "Width %" : "Width +/-"));
    if (l.reach) {
        for (const std::string& name : reach_names(c)) names.push_back(name);
    }
    if (names.empty()) return std::string(one ? ": its" : ": their") + " paths reach past the " + held;
    // Width alone gives "made them wider than the", reach alone "carried them past the", and both
    // "took them past the".
    const std::string verb = l.width && l.reach ? " took " : l.width ? " made " : " carried ";
    const std::string past = l.width && !l.reach ? " wider than the " : " past the ";
    return ": compounding " + joined(names) + verb + (one ? "it" : "them") + past + held;
}

}  // namespace

std::string compounding_names(const Compounding& c) {
    std::vector<std::string> names;
    // Only growth parameters are named here: "Width %" first, then the growing scales; position
    // steps never appear.
    if (c.widths.percent > 100.0) names.push_back(quoted("Width %"));
    for (const std::string& name : growing_scales(c)) names.push_back(name);
    return joined(names);
}

// held(0, width) rejects NaN and infinite widths and widths above kHeldMagnitude; the second test
// rejects negatives.
bool width_held(double width) { return held(0.0, width) && width >= 0.0; }

bool path_held(const renderer::Path2& path, double width) { return all_held(path, width); }
bool path_held(const renderer::Path3& path, double width) { return all_held(path, width); }

std::optional<std::string> left_out_message(const LeftOutCopies& l, const Compounding& c) {
    if (l.empty()) return std::nullopt;
    std::vector<std::string> parts;
    if (!l.indices.empty()) {
        parts.push_back(which_copies(l) + why(l, c));
        // "Total Copies" 1 is copy 1 alone: only a first copy past it can be kept by the count.
        if (l.indices.front() >= 2) {
            parts.push_back("set \"Total Copies\" to " + std::to_string(l.indices.front()) + " or fewer");
        }
    }
    if (l.original_paths > 0) {
        parts.push_back(std::to_string(l.original_paths) + " of the original's paths " +
                        (l.original_paths == 1 ? "was" : "were") + " left out, not finite");
    }
    // The copies first, then what fits of the advice and of the original's paths.
    std::string text;
    for (const std::string& part : parts) {
        const std::string more = text.empty() ? part : text + "; " + part;
        // The first part is kept whole even when too long; each later part joins only when the
        // joined text fits, so a long part is skipped while a shorter one after it may still go
        // in.
        if (text.empty() || more.size() <= renderer::kMaxUserMessageBytes) text = more;
    }
    return text;
}

}  // namespace repeater
