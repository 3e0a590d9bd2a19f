#include "ReturnMessage.hpp"

#include <algorithm>
#include <array>

#include "EffectIdentity.hpp"

namespace {

// Between the effect's name and its message.
constexpr std::string_view kNameSeparator = ": ";

bool continues_utf8_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view fitted_return_message(std::string_view text) noexcept {
    if (text.size() <= kReturnMessageBytes) return text;
    std::size_t end = text.substr(0, kReturnMessageBytes + 1).rfind(' ');
    if (end == std::string_view::npos || end == 0) {
        // One word longer than the message: cut it, but between characters.
        end = kReturnMessageBytes;
        while (end > 0 && continues_utf8_character(text[end])) --end;
    }
    while (end > 0 && std::string_view(" ,;:").find(text[end - 1]) != std::string_view::npos) --end;
    return text.substr(0, end);
}

void set_return_message(PF_OutData* out_data, std::string_view text) noexcept {
    if (!out_data) return;
    const std::string_view kept = fitted_return_message(text);
    kept.copy(out_data->return_msg, kept.size());
    out_data->return_msg[kept.size()] = '\0';
}

void show_return_message(PF_OutData* out_data, std::string_view text) noexcept {
    if (!out_data) return;
    set_return_message(out_data, text);
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

std::string effect_message(std::string_view message) {
    return std::string(kEffectName) + std::string(kNameSeparator) + std::string(message);
}

void show_effect_message(PF_OutData* out_data, std::string_view message) noexcept {
    // Joined on the stack as far as the return message and the one byte past it, which is
    // all fitted_return_message reads of a longer text to cut it after a whole word.
    std::array<char, kReturnMessageBytes + 1> joined;
    std::size_t size = 0;
    for (const std::string_view part : {std::string_view(kEffectName), kNameSeparator, message}) {
        const std::size_t n = std::min(part.size(), joined.size() - size);
        part.copy(joined.data() + size, n);
        size += n;
    }
    show_return_message(out_data, std::string_view(joined.data(), size));
}
