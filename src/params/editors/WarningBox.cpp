/*
 * Writes the warning to standard error and flushes it at once.
 */
#include "WarningBox.hpp"

#include <cstdio>

void ShowWarningBox(const std::string& title, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    std::fflush(stderr);
}
