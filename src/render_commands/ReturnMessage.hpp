// The text a command leaves for the host to show the user.
#pragma once

#include <string_view>

#include "host_effect.h"

// Copies `text` into the out data's return message, cut to fit with its terminating NUL.
// Whether the host shows it is the caller's flag to set.
void set_return_message(PF_OutData* out_data, std::string_view text);
