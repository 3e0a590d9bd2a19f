// Where the renderer's log lines go: a sink its user installs (the effect core installs its
// error log at global setup, before it builds the GPU context). Without one they are dropped.
#pragma once

#include <string>

namespace renderer {

using LogSink = void (*)(const std::string& line);

// Safe to call while other threads log.
void set_log_sink(LogSink sink);

// Hands one line to the sink.
void log_error(const std::string& line);

}  // namespace renderer
