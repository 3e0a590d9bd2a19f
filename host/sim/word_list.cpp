/*
 * Joins the items with ", " and puts " last_joiner " before the last one: A, B, C with "or" gives
 * "A, B or C".
 */
#include "word_list.hpp"

namespace sim {

std::string word_list(const std::vector<std::string>& items, const std::string& last_joiner) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " " + last_joiner + " " : ", ") + items[i];
    return out;
}

}  // namespace sim
