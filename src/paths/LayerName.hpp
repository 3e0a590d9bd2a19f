// Layer names come from the host as UTF-16 in a memory block whose size may include a
// terminating zero, padding, or damage. The name ends at the first zero unit (or at the
// block's end); an odd trailing byte is ignored and every unpaired surrogate becomes
// U+FFFD, so any bytes give a valid UTF-8 string and nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host_aegp.h"

std::string utf16_name_to_utf8(const void* bytes, size_t size);

class AEGP_SuiteHandler;

// The layer's name from the host (layer suite 14, memory suite 1) as UTF-8; the memory
// block is unlocked and freed on every path. A size beyond any real name is refused.
A_Err read_layer_name(AEGP_SuiteHandler& suites, AEGP_PluginID plugin_id, AEGP_LayerH layer, std::string& name);
