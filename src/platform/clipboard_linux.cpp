// The clipboard on Linux: read through the desktop's own clipboard tool, wl-paste under
// Wayland or xclip under X11, each started directly (no shell) from the search path when
// it is installed. Tests put text on the clipboard the same way, with a tool of that name
// of their own earlier on the search path.
#include "platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A clipboard larger than this is not a palette anyone copied; it is cut off there.
constexpr std::size_t kMaxClipboardBytes = std::size_t{4} << 20;
// A tool that has not answered by then (a clipboard owner that hangs) is given up on, so
// that the host's interface thread is not held.
constexpr auto kToolTimeout = std::chrono::seconds(3);

// Runs the tool and collects what it prints; true when it ran and exited with status 0.
bool run_tool(const std::vector<std::string>& argv_strings, std::string& out) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> copies = argv_strings;
    std::vector<char*> argv;
    for (std::string& s : copies) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kToolTimeout;
    char buffer[65536];
    bool timed_out = false;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timed_out = ready == 0;
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::size_t room = kMaxClipboardBytes - out.size();
        out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), room));
        if (out.size() == kMaxClipboardBytes) break;
    }
    ::close(fds[0]);
    if (timed_out || out.size() == kMaxClipboardBytes) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool GetClipboardText(std::string& text) {
    text.clear();
    const std::vector<std::vector<std::string>> tools = {
        {"wl-paste", "--no-newline", "--type", "text/plain"},
        {"xclip", "-selection", "clipboard", "-out"},
    };
    for (const auto& tool : tools) {
        std::string out;
        if (run_tool(tool, out) && !out.empty()) {
            text = std::move(out);
            return true;
        }
    }
    return false;
}
