// Nested step profiler for one render command.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Timer {
public:
    struct Action {
        std::optional<std::string> name;  // engaged: a step starts; empty: the innermost step ends
        std::chrono::steady_clock::time_point time;
    };

    void start(std::string name);
    void stop();
    void stop_start(std::string name);
    std::string to_string() const;

    const std::vector<Action>& get_actions() const { return actions; }
    uint64_t get_depth() const { return depth; }

    // Records an action at a given time; for callers that replay recorded timings.
    void record(std::optional<std::string> name, std::chrono::steady_clock::time_point time);

private:
    std::vector<Action> actions;
    uint64_t depth = 0;
};

// Sink for diagnostic text; silent in release builds.
void print(const char* text);
