// Points the home and state folders at a fresh temporary folder for one test, so that
// nothing is written into the real user's folders.
#pragma once

#include <cstddef>
#include <string>

class ScopedTempHome {
public:
    ScopedTempHome();
    ~ScopedTempHome();
    ScopedTempHome(const ScopedTempHome&) = delete;
    ScopedTempHome& operator=(const ScopedTempHome&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_home_, old_state_;
    bool had_home_ = false, had_state_ = false;
};

// The whole text of the error log the plug-in writes (empty when there is none).
std::string read_error_log();

// How many times `part` occurs in `text`, overlapping occurrences counted.
std::size_t count_of(const std::string& text, const std::string& part);
