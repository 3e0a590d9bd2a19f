// Repeater copies a frame cannot hold: a copy whose width or paths compound past what the
// frame's geometry holds (renderer::kHeldMagnitude), or are no longer finite, is left out whole
// and counted, and the user is told which copies went and which parameter took them there.
// The original (copy 0) is never left out for it; only its paths whose coordinates are not
// finite are, as nothing can be drawn of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RepeaterCopies.hpp"
#include "records.hpp"

namespace repeater {

// A copy of this stroke width can be drawn: a finite width within kHeldMagnitude.
bool width_held(double width);

// Every point and handle of the path is finite and, grown by the stroke width, within
// kHeldMagnitude of the origin on every axis.
bool path_held(const renderer::Path2& path, double width);
bool path_held(const renderer::Path3& path, double width);

// What the frame left out of its copies.
struct LeftOutCopies {
    int32_t copies = 0;            // copies the frame has, the original among them
    std::vector<int32_t> indices;  // the copies left out, ascending
    bool width = false;            // some for a width past what a frame holds
    bool reach = false;            // some for paths past it
    std::size_t original_paths = 0;  // the original's paths whose coordinates are not finite
    bool empty() const { return indices.empty() && original_paths == 0; }
};

// What makes the copies grow: the repeater's values as the sliders give them.
struct Compounding {
    WidthValues widths;
    glm::dvec3 scale{100.0};    // "Scale X/Y/Z", percent
    glm::dvec3 position{0.0};   // "Position X/Y/Z"
};

// The repeater parameters that make each copy larger than the one before: "Width %" past 100,
// and the scales past 100 % ("\"Width %\" and \"Scale X\""); empty when none does.
std::string compounding_names(const Compounding& compounding);

// The user's words for what was left out, naming the parameter that compounds ("Width %",
// "Scale X" ...) and the "Total Copies" that keeps every copy; nothing when nothing was.
std::optional<std::string> left_out_message(const LeftOutCopies& left_out, const Compounding& compounding);

}  // namespace repeater
