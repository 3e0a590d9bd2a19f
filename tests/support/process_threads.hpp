// The threads of the test process as the system lists them, for tests of who starts and
// joins threads. Linux only: it reads /proc.
#pragma once

#ifdef __linux__
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

// Threads of the process, of any name or of `name`.
inline std::size_t process_threads(const char* name = nullptr) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string listed;
        std::getline(comm, listed);
        count += !name || listed == name;
    }
    return count;
}
#endif
