// Mesa's CPU Vulkan driver keeps a small buffer in a global of its own and never frees it.
// The Vulkan loader unloads the driver when the last instance goes, so at exit the buffer's
// only pointer is gone with the unmapped library and LeakSanitizer reports a leak from an
// unknown module (which no suppression can name). Keeping the driver mapped for the whole
// process leaves that global where the leak checker can see it. Linked into every test
// program; where the driver is not installed this does nothing.
#include <dlfcn.h>

namespace {

const bool driver_pinned = [] {
    return ::dlopen("libvulkan_lvp.so", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE) != nullptr;
}();

}  // namespace
