// A modal warning with an OK button, shown to the user over the host's window.
#pragma once

#include <string>

// Returns once the user dismissed it. Without a window system (this build runs only
// under the simulated host) the warning is written to the standard error stream as
// "title: message" on one line.
void ShowWarningBox(const std::string& title, const std::string& message);
