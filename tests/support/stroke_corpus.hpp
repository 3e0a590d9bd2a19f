// Reads the published hard stroking cases (a JSON array; see the corpus folder's README) into
// plain values, so that every pen's robustness test walks the same inputs.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "records.hpp"

struct CorpusCase {
    std::string name;
    bool closed = false;
    std::vector<std::array<double, 6>> vertices;  // x, y, in x, in y, out x, out y (absolute)
    double width = 0.0;                           // full width; may be negative or not finite
    std::string cap;                              // "round", "projecting", "butt" or empty
    std::string join;                             // "miter", "round", "bevel" or empty
    std::optional<double> miter_limit;
    std::optional<double> tolerance;
    std::optional<std::array<double, 3>> dash;  // dash, gap, offset
};

// Throws std::runtime_error naming the place when the file cannot be read or is malformed.
// Numbers may also be given as the strings "Infinity", "-Infinity" and "NaN".
std::vector<CorpusCase> load_stroke_corpus(const std::string& path);

// The case's path as the renderer holds it: a closed path gets its closing segment explicitly,
// its first vertex repeated at the end.
std::vector<renderer::PathVertex2> corpus_path_vertices(const CorpusCase& c);
