#include "json_text.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include <utf8.h>

namespace sim {

namespace {

using json = nlohmann::json;

// The encoding a file's first bytes show when it is not UTF-8: a byte-order mark, or the
// zero bytes that ASCII text has beside each character in UTF-16 and UTF-32.
const char* wide_encoding(std::string_view text) {
    const auto byte = [&text](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 256u; };
    if ((byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0 && byte(3) == 0) ||
        (byte(0) == 0 && byte(1) == 0 && byte(2) == 0xFE && byte(3) == 0xFF))
        return "UTF-32";
    if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) return "UTF-16";
    if (byte(0) != 0 && byte(0) < 0x80 && byte(1) == 0 && byte(2) == 0 && byte(3) == 0) return "UTF-32";
    if (byte(0) == 0 && byte(1) == 0 && byte(2) == 0 && byte(3) != 0 && byte(3) < 0x80) return "UTF-32";
    if ((byte(0) != 0 && byte(0) < 0x80 && byte(1) == 0) || (byte(0) == 0 && byte(1) != 0 && byte(1) < 0x80))
        return "UTF-16";
    return nullptr;
}

// The parser's message without its library's prefix ("[json.exception.parse_error.101] "),
// and with the bytes it quotes from the file shown as \xNN where they are not UTF-8, so that
// a terminal prints what the file holds.
std::string parser_words(const std::string& message) {
    std::string text = message;
    if (text.rfind("[json.exception.", 0) == 0) {
        const size_t end = text.find("] ");
        if (end != std::string::npos) text.erase(0, end + 2);
    }
    if (utf8::is_valid(text.begin(), text.end())) return text;
    std::string shown;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            shown += escaped;
        }
    }
    return shown;
}

// Follows the parser's events to know the place of each member, and keeps the first member
// that an object gives twice.
class DuplicateMembers {
public:
    bool event(int, json::parse_event_t event, const json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: open(true); break;
            case json::parse_event_t::array_start: open(false); break;
            case json::parse_event_t::key: key(parsed.get_ref<const std::string&>()); break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                levels_.pop_back();
                element_done();
                break;
            case json::parse_event_t::value: element_done(); break;
        }
        return true;
    }

    // The place of the first member given twice; empty when there is none.
    const std::string& twice() const { return twice_; }

private:
    struct Level {
        bool object = true;
        std::string place;
        std::set<std::string> keys;  // an object's members so far
        std::string key;             // an object's member being read
        size_t index = 0;            // an array's element being read
    };

    std::string place_of_value() const {
        if (levels_.empty()) return "$";
        const Level& l = levels_.back();
        return l.object ? json_member_place(l.place, l.key) : json_element_place(l.place, l.index);
    }
    void open(bool object) {
        Level level;
        level.object = object;
        level.place = place_of_value();
        levels_.push_back(std::move(level));
    }
    void key(const std::string& name) {
        Level& l = levels_.back();
        l.key = name;
        if (!l.keys.insert(name).second && twice_.empty()) twice_ = json_member_place(l.place, name);
    }
    void element_done() {
        if (!levels_.empty() && !levels_.back().object) ++levels_.back().index;
    }

    std::vector<Level> levels_;
    std::string twice_;
};

// The members the text gives: one colon each, outside strings.
size_t members_written(std::string_view text) {
    size_t colons = 0;
    visit_outside_strings(text, [&](char c) {
        colons += c == ':';
        return true;
    });
    return colons;
}

// The members the parsed document kept.
size_t members_kept(const json& j) {
    size_t kept = j.is_object() ? j.size() : 0;
    if (j.is_object() || j.is_array())
        for (const json& inner : j) kept += members_kept(inner);
    return kept;
}

}  // namespace

std::string json_member_place(const std::string& object, const std::string& key) {
    const bool plain = !key.empty() && !(key[0] >= '0' && key[0] <= '9') && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    return plain ? object + "." + key : object + "[" + json(key).dump() + "]";
}

std::string json_element_place(const std::string& array, size_t index) {
    return array + "[" + std::to_string(index) + "]";
}

bool parse_json_text(std::string_view text, json& document, std::string& where, std::string& what) {
    where = "$";
    if (const char* encoding = wide_encoding(text)) {
        what = std::string("the file is ") + encoding + " text: a composition file is UTF-8 (save it as UTF-8)";
        return false;
    }
    try {
        document = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        what = "not valid JSON: " + parser_words(e.what());
        return false;
    }
    // A member given twice leaves the document with fewer members than the text: only then
    // is the text read again, following each member to its place, which costs more.
    if (members_kept(document) == members_written(text)) return true;
    DuplicateMembers members;
    const auto follow = [&members](int depth, json::parse_event_t event, json& parsed) {
        return members.event(depth, event, parsed);
    };
    const json followed = json::parse(text.begin(), text.end(), follow);
    where = members.twice().empty() ? "$" : members.twice();
    what = "given twice: give each member once, as one of the two values would be lost";
    return false;
}

}  // namespace sim
