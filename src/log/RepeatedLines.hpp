// The lines the log wrote lately, so that a warning a host's frames give one after another,
// for hours, is written once and then counted: the log stays readable, and its count says how
// long it went on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Distinct lines remembered at once: the few lines one frame writes, from a few render
// threads, with room to spare.
inline constexpr std::size_t REMEMBERED_LINES = 16;
// A line repeated without end is counted in a line of its own at least this often, so that
// the log shows it still going on (and a process that is killed loses no older count).
inline constexpr std::time_t REPEAT_COUNT_SECONDS = 600;

// `count` more occurrences of a line, the latest of them `text`, at `last`.
struct RepeatCount {
    std::string text;
    std::uint64_t count = 0;
    std::time_t last = 0;
};

class RepeatedLines {
public:
    // Whether `text` (a line's message and details), seen at `now`, is to be written: not
    // when it repeats a line remembered. `counts` gets the count lines to write before it:
    // that of a line forgotten to make room, or this line's own once REPEAT_COUNT_SECONDS
    // have passed since its last line.
    bool admit(const std::string& text, std::time_t now, std::vector<RepeatCount>& counts);

    // The counts not yet written, for a log about to close; every line is then forgotten.
    std::vector<RepeatCount> take_counts();

    // A new file: no line it holds repeats.
    void forget() { lines_.clear(); }

private:
    struct Line {
        std::string key;     // the text with the render's id left out
        std::string latest;  // the text as it came last
        std::uint64_t unwritten = 0;
        std::time_t last = 0;
        std::time_t written = 0;  // when the line, or its last count, was written
    };
    std::vector<Line> lines_;  // the least lately seen first
};

// The text with the id of the render it comes from left out: the renderer starts each line of
// a render with the render's id, which a frame after frame of one failure does not repeat.
std::string repeat_key(const std::string& text);
