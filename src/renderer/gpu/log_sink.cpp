/*
 * Holds the installed sink atomically; log_error passes each line to it, or drops it when none is
 * set.
 */
#include "log_sink.hpp"

#include <atomic>

namespace renderer {

namespace {

std::atomic<LogSink> installed_sink{nullptr};

}  // namespace

void set_log_sink(LogSink sink) { installed_sink = sink; }

void log_error(const std::string& line) {
    if (const LogSink sink = installed_sink.load()) sink(line);
}

}  // namespace renderer
