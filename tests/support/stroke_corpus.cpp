/*
 * Loads the stroke corpus. The whole file is read into a string, a small recursive-descent parser
 * turns it into a Json tree, and read_case maps each element of the root array to a CorpusCase.
 * Every error it throws names the case and field. The whole document is parsed before any case is
 * read, so a syntax error anywhere fails the load. corpus_path_vertices then turns a case into
 * renderer vertices.
 */
#include "stroke_corpus.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// Just enough JSON for the corpus: the whole document as a tree of values.
struct Json {
    // Only the member that matches `kind` is filled; the others keep their defaults, so reading
    // `text` of a number yields an empty string.
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    const Json* find(const std::string& key) const {
        auto it = fields.find(key);
        return it == fields.end() ? nullptr : &it->second;
    }
};

// Nesting deeper than this is not a corpus file; refusing it keeps the recursion bounded.
constexpr int kMaxJsonDepth = 64;

// The parser holds a reference to the text, so the string must outlive it. pos_ only moves forward
// and is the offset that fail reports.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    Json document() {
        Json v = value(0);
        skip_space();
        if (pos_ != s_.size()) fail("trailing characters");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("corpus JSON: " + what + " at offset " + std::to_string(pos_));
    }
    void skip_space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }
    bool take(char c) {
        skip_space();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    // Matches the literal at pos_ without skipping space first; value has already skipped it.
    bool take_word(const char* w) {
        const std::string word(w);
        if (s_.compare(pos_, word.size(), word) != 0) return false;
        pos_ += word.size();
        return true;
    }

    Json value(int depth) {
        // Depth counts the enclosing arrays and objects, with the root at 0, so a value at depth
        // 65 fails.
        if (depth > kMaxJsonDepth) fail("nesting too deep");
        skip_space();
        if (pos_ >= s_.size()) fail("unexpected end");
        Json v;
        const char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            v.kind = Json::Kind::Object;
            if (take('}')) return v;
            do {
                skip_space();
                std::string key = string();
                expect(':');
                // A repeated key overwrites the earlier value, so the last one parsed is kept.
                v.fields[key] = value(depth + 1);
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++pos_;
            v.kind = Json::Kind::Array;
            if (take(']')) return v;
            do v.items.push_back(value(depth + 1));
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.kind = Json::Kind::String;
            v.text = string();
        } else if (take_word("true")) {
            v.kind = Json::Kind::Bool;
            v.boolean = true;
        } else if (take_word("false")) {
            v.kind = Json::Kind::Bool;
        } else if (take_word("null")) {
        } else {
            // Anything else must be a number. strtod reads as much as it can, and reading nothing
            // means a bad value. A null has already fallen through above, keeping the default kind
            // Null.
            const char* begin = s_.c_str() + pos_;
            char* end = nullptr;
            v.kind = Json::Kind::Number;
            v.number = std::strtod(begin, &end);
            if (end == begin) fail("bad value");
            pos_ += static_cast<std::size_t>(end - begin);
        }
        return v;
    }

    std::string string() {
        if (pos_ >= s_.size() || s_[pos_] != '"') fail("expected a string");
        ++pos_;
        std::string out;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) fail("bad escape");
            c = s_[pos_++];
            switch (c) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (pos_ + 4 > s_.size()) fail("bad \\u escape");
                    const unsigned code = static_cast<unsigned>(std::stoul(s_.substr(pos_, 4), nullptr, 16));
                    pos_ += 4;
                    // Names and numbers are ASCII; other text is only carried along.
                    out += code < 0x80 ? static_cast<char>(code) : '?';
                    break;
                }
                default: out += c; break;
            }
        }
        // Reaching the end of the text before a closing quote is an error; otherwise the quote is
        // consumed.
        if (pos_ >= s_.size()) fail("unterminated string");
        ++pos_;
        return out;
    }

    const std::string& s_;
    std::size_t pos_ = 0;
};

// Accepts a number, or one of three spelled-out strings for values JSON cannot write; anything
// else throws, naming `where`.
double number_of(const Json& v, const std::string& where) {
    if (v.kind == Json::Kind::Number) return v.number;
    if (v.kind == Json::Kind::String) {
        if (v.text == "Infinity") return std::numeric_limits<double>::infinity();
        if (v.text == "-Infinity") return -std::numeric_limits<double>::infinity();
        if (v.text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    }
    throw std::runtime_error("corpus: " + where + " is not a number");
}

// Only checks that the field is there: a field of the wrong kind comes back as it is, and its
// unfilled members read as defaults.
const Json& field(const Json& object, const std::string& key, const std::string& where) {
    const Json* v = object.find(key);
    if (!v) throw std::runtime_error("corpus: " + where + " has no '" + key + "'");
    return *v;
}

std::string text_or_empty(const Json& object, const std::string& key) {
    const Json* v = object.find(key);
    return v && v->kind == Json::Kind::String ? v->text : std::string();
}

// A missing field and an explicit null both give nothing; any other value must be a number.
std::optional<double> optional_number(const Json& object, const std::string& key, const std::string& where) {
    const Json* v = object.find(key);
    if (!v || v->kind == Json::Kind::Null) return std::nullopt;
    return number_of(*v, where + "." + key);
}

CorpusCase read_case(const Json& item, std::size_t index) {
    // Errors raised before the name is read name the case by its index, such as "case 4"; after
    // that, by its name.
    std::string where = "case " + std::to_string(index);
    CorpusCase c;
    c.name = field(item, "name", where).text;
    where = c.name;
    // A 'closed' that is not a boolean reads as false, just as a 'name' that is not a string reads
    // as empty.
    c.closed = field(item, "closed", where).boolean;
    c.width = number_of(field(item, "width", where), where + ".width");
    c.cap = text_or_empty(item, "cap");
    c.join = text_or_empty(item, "join");
    c.miter_limit = optional_number(item, "miter_limit", where);
    c.tolerance = optional_number(item, "tolerance", where);
    // 'dash' is read only when it is an array, and then it must hold exactly 3 numbers.
    if (const Json* dash = item.find("dash"); dash && dash->kind == Json::Kind::Array) {
        if (dash->items.size() != 3) throw std::runtime_error("corpus: " + where + ".dash needs 3 numbers");
        std::array<double, 3> d{};
        for (std::size_t i = 0; i < 3; ++i) d[i] = number_of(dash->items[i], where + ".dash");
        c.dash = d;
    }
    // 'vertices' must be present, and each vertex must have exactly 6 numbers, in the order of
    // CorpusCase::vertices. A value that is not an array gives no vertices.
    for (const Json& vertex : field(item, "vertices", where).items) {
        if (vertex.items.size() != 6) throw std::runtime_error("corpus: " + where + " vertex needs 6 numbers");
        std::array<double, 6> v{};
        for (std::size_t i = 0; i < 6; ++i) v[i] = number_of(vertex.items[i], where + ".vertices");
        c.vertices.push_back(v);
    }
    return c;
}

}  // namespace

std::vector<CorpusCase> load_stroke_corpus(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file throws here, before any parsing.
    if (!in) throw std::runtime_error("corpus: cannot open " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const Json root = Parser(text).document();
    if (root.kind != Json::Kind::Array) throw std::runtime_error("corpus: the root is not an array");
    std::vector<CorpusCase> cases;
    for (std::size_t i = 0; i < root.items.size(); ++i) cases.push_back(read_case(root.items[i], i));
    return cases;
}

std::vector<renderer::PathVertex2> corpus_path_vertices(const CorpusCase& c) {
    std::vector<renderer::PathVertex2> out;
    for (const auto& v : c.vertices) out.push_back({{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}});
    // The first vertex is appended again so that the closing segment is explicit: 3 vertices of a
    // closed case give 4. An empty case stays empty.
    if (c.closed && !out.empty()) out.push_back(out.front());
    return out;
}
