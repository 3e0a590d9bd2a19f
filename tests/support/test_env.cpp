/*
 * Gives a test a private home: the constructor makes a unique temporary folder and points HOME and
 * XDG_STATE_HOME into it, and the destructor restores or unsets both and deletes the folder. The
 * two helpers read the error log and count substrings.
 */
#include "test_env.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform.hpp"

ScopedTempHome::ScopedTempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarnic-home-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX suffix in place, which is why the string's own writable buffer
    // is passed.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (const char* h = std::getenv("HOME")) { had_home_ = true; old_home_ = h; }
    if (const char* s = std::getenv("XDG_STATE_HOME")) { had_state_ = true; old_state_ = s; }
    ::setenv("HOME", path_.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (path_ + "/state").c_str(), 1);
}

ScopedTempHome::~ScopedTempHome() {
    if (had_home_) ::setenv("HOME", old_home_.c_str(), 1); else ::unsetenv("HOME");
    if (had_state_) ::setenv("XDG_STATE_HOME", old_state_.c_str(), 1); else ::unsetenv("XDG_STATE_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_error_log() {
    std::ifstream in(get_log_path(true));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}
