// Several things named in one sentence of a message or of the reference, as a reader
// expects them: "A", "A or B", "A, B or C".
#pragma once

#include <string>
#include <vector>

namespace sim {

// The items with ", " between them and `last_joiner` ("or", "and") before the last; empty
// for none.
std::string word_list(const std::vector<std::string>& items, const std::string& last_joiner);

}  // namespace sim
