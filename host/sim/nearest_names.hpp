// The names nearest to one that matched none, for a message that offers them ("did you mean
// "Stroke Width"?"): the parameters a composition file names and its layers are looked up
// alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sim {

// Edits (a letter added, dropped, changed, or two neighbours swapped) between two names,
// letters compared without case: "Stroke Widht" is one from "Stroke Width".
size_t name_distance(const std::string& a, const std::string& b);

// The positions in `names` of those nearest to `written`, a few edits away at most (a name
// further off is a different word, not a slip of the keys), in the order of `names`;
// empty when none is near.
std::vector<size_t> nearest_names(const std::string& written, const std::vector<std::string>& names);

// "did you mean "A"?", "did you mean "A" or "B"?"; empty for no names.
std::string did_you_mean(const std::vector<std::string>& names);

}  // namespace sim
