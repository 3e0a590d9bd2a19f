// A composition file's text read as JSON, refused where a reader would take something the
// writer did not mean: a member given twice in one object (of which a parser keeps one in
// silence) or text that is not UTF-8. Also the places in a document as messages name them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sim {

// The place of a member or an element after the place of the object or array holding it:
// "$.layers", "$.layers[2]", "$.effect.params[\"Stroke Width\"]".
std::string json_member_place(const std::string& object, const std::string& key);
std::string json_element_place(const std::string& array, size_t index);

// false, with `where` (the place, "$" for the whole text) and `what` in the reader's words,
// for text that is not one JSON document, that is UTF-16 or UTF-32 rather than UTF-8, or
// whose objects give a member twice.
bool parse_json_text(std::string_view text, nlohmann::json& document, std::string& where, std::string& what);

}  // namespace sim
