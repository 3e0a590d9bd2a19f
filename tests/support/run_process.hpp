// Runs a program as a child process and collects its exit code and output, for tests that
// drive command-line tools.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    int exit_code = -1;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// `environment` entries ("NAME=value") are added to (or replace in) this process's own.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {});
