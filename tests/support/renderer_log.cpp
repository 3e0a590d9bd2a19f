// The renderer's log lines go to the error log in every test program, as the effect sends
// them there at global setup: tests that build a GPU context of their own read them in the
// log. Linked into every test program.
#include "GlobalData.hpp"

namespace {

const bool renderer_log_sent = [] {
    send_renderer_log_to_error_log();
    return true;
}();

}  // namespace
