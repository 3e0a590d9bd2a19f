/*
 * Joins the version macros with dots: major, minor, patch.
 */
#include "EffectIdentity.hpp"

std::string version_text() {
    return std::to_string(ZARNIC_VERSION_MAJOR) + "." + std::to_string(ZARNIC_VERSION_MINOR) + "." +
           std::to_string(ZARNIC_VERSION_PATCH);
}
