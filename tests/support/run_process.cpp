/*
 * Runs a program with posix_spawn, its standard output and error redirected into files in a fresh
 * temporary folder, waits for it, then reads both files back and removes the folder. The child
 * gets this process's environment, with the entries named in `environment` replaced by the given
 * ones.
 */
#include "run_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <filesystem>

extern char** environ;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment) {
    // Output goes through temporary files: no pipes to drain while the child runs.
    std::string folder = (std::filesystem::temp_directory_path() / "zarnic-run-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX of `folder` in place, which is why it gets the string's
    // own buffer.
    if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
    const std::string out_path = folder + "/out", err_path = folder + "/err";

    std::vector<std::string> env;
    // An inherited entry is dropped when any extra entry has the same name before '='. The extras
    // are then appended, so HOME=a inherited and HOME=b given leave only HOME=b.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& extra : environment) replaced = replaced || extra.substr(0, extra.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    // argv and envp point into the buffers of `args` and `env`, which must not change until
    // posix_spawn has returned.
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so `program` needs a path.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProcessResult result;
    if (spawned == 0) {
        int status = 0;
        // The wait is retried only when a signal interrupts it.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    } else {
        // A failed start leaves exit_code at -1, and this message comes before whatever the error
        // file holds.
        result.err = std::string("cannot start ") + program + ": " + std::strerror(spawned);
    }
    result.out = slurp(out_path);
    result.err += slurp(err_path);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
