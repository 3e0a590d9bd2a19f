/*
 * Fits text into the host's return message, cutting at the last space within the limit, or else
 * between UTF-8 characters, and dropping trailing separators.
 */
#include "ReturnMessage.hpp"

#include "EffectIdentity.hpp"

namespace {

bool continues_utf8_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view fitted_return_message(std::string_view text) {
    if (text.size() <= kReturnMessageBytes) return text;
    // Looks one byte past the limit, so a space right after it counts. With a limit of 10, "abcd
    // efghi jk" ends at index 10 and keeps "abcd efghi".
    std::size_t end = text.substr(0, kReturnMessageBytes + 1).rfind(' ');
    if (end == std::string_view::npos || end == 0) {
        // One word longer than the message: cut it, but between characters.
        end = kReturnMessageBytes;
        while (end > 0 && continues_utf8_character(text[end])) --end;
    }
    while (end > 0 && std::string_view(" ,;:").find(text[end - 1]) != std::string_view::npos) --end;
    return text.substr(0, end);
}

void set_return_message(PF_OutData* out_data, std::string_view text) {
    if (!out_data) return;
    const std::string_view kept = fitted_return_message(text);
    kept.copy(out_data->return_msg, kept.size());
    // The terminator goes at most kReturnMessageBytes bytes in.
    out_data->return_msg[kept.size()] = '\0';
}

std::string effect_message(std::string_view message) { return std::string(kEffectName) + ": " + std::string(message); }
