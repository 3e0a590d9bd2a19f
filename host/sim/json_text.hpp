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

// Calls `visit` with each character of JSON text that stands outside its strings (their quotes
// and contents skipped), until it returns false; whether it went to the end. Lets a reader
// look at the text's structure before a parser builds it.
template <typename Visit>
bool visit_outside_strings(std::string_view text, Visit visit) {
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (!visit(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace sim
