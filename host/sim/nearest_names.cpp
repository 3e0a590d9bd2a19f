/*
 * Suggests names for one that matched none: name_distance counts the edits between two names
 * without case, nearest_names keeps the positions of every name tied at the fewest edits within a
 * limit set by the written name's length, and did_you_mean quotes those names and joins them into
 * one question.
 */
#include "nearest_names.hpp"

#include <algorithm>
#include <cctype>

#include "word_list.hpp"

namespace sim {

// A table d where d[i][j] is the edits between the first i letters of a and the first j of b; its
// first row and column count insertions or deletions from nothing.
size_t name_distance(const std::string& a, const std::string& b) {
    auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t changed = d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, changed});
            // Two neighbours swapped cost one edit rather than two, so "Widht" to "Width" is 1,
            // not the 2 that changing both letters would cost.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

std::vector<size_t> nearest_names(const std::string& written, const std::vector<std::string>& names) {
    // At least 2, and a quarter of the written length beyond 8 letters: "Stroke Widht" (12
    // letters) allows 3 edits.
    const size_t limit = std::max<size_t>(2, written.size() / 4);
    size_t best = limit;
    std::vector<size_t> found;
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t d = name_distance(written, names[i]);
        if (d > best) continue;
        // A closer name drops those found so far; a name at the same distance joins them, so ties
        // keep the order of `names`.
        if (d < best) found.clear();
        best = d;
        found.push_back(i);
    }
    return found;
}

std::string did_you_mean(const std::vector<std::string>& names) {
    if (names.empty()) return "";
    std::vector<std::string> quoted;
    for (const std::string& n : names) quoted.push_back("\"" + n + "\"");
    return "did you mean " + word_list(quoted, "or") + "?";
}

}  // namespace sim
