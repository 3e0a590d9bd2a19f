// Layer names come from the host as UTF-16 in a memory block whose size may include a
// terminating zero, padding, or damage. The name ends at the first zero unit (or at the
// block's end); an odd trailing byte is ignored and every unpaired surrogate becomes
// U+FFFD, so any bytes give a valid UTF-8 string and nothing throws.
#pragma once

#include <cstddef>
#include <string>

std::string utf16_name_to_utf8(const void* bytes, size_t size);
