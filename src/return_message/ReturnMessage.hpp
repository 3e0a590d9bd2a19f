// The text a command leaves for the host to show the user.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host_effect.h"

// What the return message holds, its terminating NUL left out.
inline constexpr std::size_t kReturnMessageBytes = sizeof(PF_OutData::return_msg) - 1;

// Copies `text` into the out data's return message. Every message the effect gives is
// written to fit whole (the tests hold the longest of each kind to it); one that still does
// not is cut after its last whole word, never inside a word or a UTF-8 character.
// Whether the host shows it is the caller's flag to set.
void set_return_message(PF_OutData* out_data, std::string_view text) noexcept;

// set_return_message, and the flag that has the host show the message to the user.
void show_return_message(PF_OutData* out_data, std::string_view text) noexcept;

// The part of `text` that set_return_message keeps.
std::string_view fitted_return_message(std::string_view text) noexcept;

// A message of the renderer (at most renderer::kMaxUserMessageBytes) or of the render
// commands as the user reads it: after the effect's name, "Zarnic Pro: ".
std::string effect_message(std::string_view message);

// show_return_message with effect_message(message), without allocating: the way a command
// that ran out of memory still tells the user.
void show_effect_message(PF_OutData* out_data, std::string_view message) noexcept;
