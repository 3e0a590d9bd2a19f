// The global data: one host handle whose block holds the effect's GPU context, built in
// place at global setup and destroyed at global setdown.
#pragma once

#include "host_effect.h"
#include "wgpu_context.hpp"

// The context in the in data's global data, or null when global setup did not make one.
// Read without locking the handle: the block does not move while the effect is loaded.
renderer::WGPUContext* global_context(const PF_InData* in_data);

// Sends the renderer's log lines to the error log. Global setup does it before it builds the
// context, whose building already logs.
void send_renderer_log_to_error_log();
