/*
 * Implements the ANSI callbacks suite: a sprintf that records each format it is handed before
 * formatting, and a plain strcpy. The recorded formats sit in a mutex-guarded list that
 * ansi_formats copies out and clear_ansi_formats empties.
 */
#include "sim_ansi.hpp"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "host_ansi.h"
#include "sim_suites.hpp"

namespace sim {

namespace {

std::mutex s_mutex;
std::vector<std::string> s_formats;

A_long ansi_sprintf(A_char* buffer, const A_char* format, ...) {
    if (!buffer || !format) return 0;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // The format is recorded before formatting, so it is kept even when formatting then fails.
        s_formats.emplace_back(format);
    }
    va_list args;
    va_start(args, format);
    // vsnprintf writes at most PF_MAX_EFFECT_MSG_LEN characters plus the terminator, so the
    // caller's buffer must hold that many bytes.
    const int n = std::vsnprintf(buffer, PF_MAX_EFFECT_MSG_LEN + 1, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length, so a longer result is capped to what was actually
    // written; a formatting error reports 0.
    return n < 0 ? 0 : std::min<A_long>(n, PF_MAX_EFFECT_MSG_LEN);
}

A_long ansi_strcpy(A_char* dest, const A_char* src) {
    if (!dest || !src) return 0;
    std::strcpy(dest, src);
    return static_cast<A_long>(std::strlen(dest));
}

const PF_ANSICallbacksSuite1 s_suite = {ansi_sprintf, ansi_strcpy};

}  // namespace

void register_ansi_suite() { Suites::instance().add(kPFANSISuite, kPFANSISuiteVersion1, &s_suite); }

std::vector<std::string> ansi_formats() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_formats;
}

void clear_ansi_formats() {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_formats.clear();
}

}  // namespace sim
