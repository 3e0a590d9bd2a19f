/*
 * Copies text into the fixed return-message buffer, cut short to leave room for its terminating
 * NUL.
 */
#include "ReturnMessage.hpp"

#include <algorithm>

void set_return_message(PF_OutData* out_data, std::string_view text) {
    if (!out_data) return;
    const size_t n = std::min(text.size(), sizeof out_data->return_msg - 1);
    text.copy(out_data->return_msg, n);
    out_data->return_msg[n] = '\0';
}
