/*
 * Folds repeated log lines into counts. `repeat_key` removes render ids so repeats from different
 * renders match. `admit` looks the key up among the remembered lines, kept least lately seen
 * first. A repeat is counted rather than written, and its count is released every
 * REPEAT_COUNT_SECONDS. A new line evicts the oldest when the list is full, releasing that line's
 * pending count. `take_counts` releases what is left.
 */
#include "RepeatedLines.hpp"

#include <algorithm>
#include <cctype>

// "fail (id=42) x" gives "fail (id=) x". Only an unbroken run of digits closed by ')' is removed;
// "(id=)" and "(id=4x)" stay as they are.
std::string repeat_key(const std::string& text) {
    static constexpr char kOpen[] = "(id=";
    constexpr std::size_t kOpenLength = sizeof kOpen - 1;
    std::string key;
    std::size_t from = 0;
    for (std::size_t at = text.find(kOpen); at != std::string::npos; at = text.find(kOpen, at + 1)) {
        std::size_t end = at + kOpenLength;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end == at + kOpenLength || end == text.size() || text[end] != ')') continue;
        key.append(text, from, at + kOpenLength - from);
        from = end;
    }
    key.append(text, from);
    return key;
}

bool RepeatedLines::admit(const std::string& text, std::time_t now, std::vector<RepeatCount>& counts) {
    std::string key = repeat_key(text);
    auto seen = std::find_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.key == key; });
    if (seen != lines_.end()) {
        // The latest seen goes last, so that the least lately seen is forgotten first.
        std::rotate(seen, seen + 1, lines_.end());
        Line& line = lines_.back();
        line.latest = text;
        line.last = now;
        ++line.unwritten;
        // `written` starts at the line's first sighting, so the first count comes once
        // REPEAT_COUNT_SECONDS have passed since the line itself was written.
        if (now - line.written >= REPEAT_COUNT_SECONDS) {
            counts.push_back({line.latest, line.unwritten, line.last});
            line.unwritten = 0;
            line.written = now;
        }
        return false;
    }
    if (lines_.size() == REMEMBERED_LINES) {
        const Line& oldest = lines_.front();
        // An evicted line's unwritten repeats are reported now, or they would be lost.
        if (oldest.unwritten) counts.push_back({oldest.latest, oldest.unwritten, oldest.last});
        lines_.erase(lines_.begin());
    }
    // A new line starts with no repeats, with its last-seen and written times both set to now.
    lines_.push_back({std::move(key), text, 0, now, now});
    return true;
}

std::vector<RepeatCount> RepeatedLines::take_counts() {
    std::vector<RepeatCount> counts;
    for (const Line& line : lines_) {
        if (line.unwritten) counts.push_back({line.latest, line.unwritten, line.last});
    }
    lines_.clear();
    return counts;
}
