/*
 * Records nested profiling steps as timed start and end actions, and renders them as an indented
 * tree of durations. start and stop_start push named actions and stop pushes an unnamed one, all
 * through record, which tracks the open depth. to_string walks the actions twice. The first pass
 * pairs each end with the innermost open start. The second writes one line per step, with children
 * in braces.
 */
#include "timer.hpp"

#include <cstdio>
#include <utility>

void Timer::start(std::string name) {
    record(std::move(name), std::chrono::steady_clock::now());
}

void Timer::stop() {
    // stop reports the extra call here; record would otherwise drop the unmatched end without a
    // message.
    if (depth == 0) {
        std::fputs("Timer stopped too many times!\n", stderr);
        return;
    }
    record(std::nullopt, std::chrono::steady_clock::now());
}

void Timer::stop_start(std::string name) {
    stop();
    start(std::move(name));
}

// depth counts open steps, and an end with none open is not stored, so every stored end has an
// earlier start.
void Timer::record(std::optional<std::string> name, std::chrono::steady_clock::time_point time) {
    if (name) {
        ++depth;
    } else {
        if (depth == 0) return;
        --depth;
    }
    actions.push_back(Action{std::move(name), time});
}

namespace {

// For example, 1500000 ns is above 999999, so it prints as 1.500000ms.
std::string format_duration(int64_t ns) {
    const char* unit = "ns";
    double value = static_cast<double>(ns);
    if (ns < 1000) {
        unit = "ns";
    } else if (ns <= 999999) {
        value = static_cast<double>(ns) / 1000.0;
        unit = "us";
    } else if (ns <= 999999999) {
        value = static_cast<double>(ns) / 1000000.0;
        unit = "ms";
    } else {
        value = static_cast<double>(ns) / 1000000000.0;
        unit = "s";
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f%s", value, unit);
    return buffer;
}

}  // namespace

std::string Timer::to_string() const {
    // Pass 1: each step's duration and the sum of its direct children's durations.
    std::vector<int64_t> duration;
    std::vector<std::optional<int64_t>> child_sum;
    std::vector<std::pair<size_t, std::chrono::steady_clock::time_point>> open;
    for (const Action& action : actions) {
        if (action.name) {
            open.emplace_back(duration.size(), action.time);
            duration.push_back(0);
            child_sum.emplace_back();
        } else if (!open.empty()) {
            auto [k, t0] = open.back();
            open.pop_back();
            duration[k] = std::chrono::duration_cast<std::chrono::nanoseconds>(action.time - t0).count();
            if (!open.empty()) {
                size_t p = open.back().first;
                // child_sum stays empty for a step without children, so only parents get the
                // "unaccounted" note.
                child_sum[p] = child_sum[p].value_or(0) + duration[k];
            }
        }
    }

    // Pass 2: text, a child list in braces after its parent's line.
    enum class Previous { None, Start, End };
    Previous previous = Previous::None;
    size_t level = 0;
    size_t k = 0;
    std::string out;
    for (const Action& action : actions) {
        if (action.name) {
            // A start right after a start is that step's first child, so the parent's line gets an
            // opening brace and the level goes one deeper.
            if (previous == Previous::Start) {
                out += " {";
                ++level;
            }
            out += "\n";
            for (size_t i = 0; i < level; ++i) out += "  ";
            out += *action.name;
            out += ": ";
            out += format_duration(duration[k]);
            if (child_sum[k]) {
                out += " (";
                // For example, a 10ms step whose children took 4ms and 3ms shows 3ms unaccounted.
                out += format_duration(duration[k] - *child_sum[k]);
                out += " unaccounted)";
            }
            ++k;
            previous = Previous::Start;
        } else {
            // An end right after an end closes a parent's child list; an end right after a start
            // closes a leaf and writes nothing.
            if (previous == Previous::End) {
                out += "\n";
                if (level > 0) --level;
                for (size_t i = 0; i < level; ++i) out += "  ";
                out += "}";
            }
            previous = Previous::End;
        }
    }
    return out;
}

void print([[maybe_unused]] const char* text) {
#ifndef NDEBUG
    // A null text prints nothing.
    if (text) std::fputs(text, stderr);
#endif
}
