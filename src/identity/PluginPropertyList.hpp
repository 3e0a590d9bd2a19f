// The plug-in property list: the effect's identity as hosts that read resources instead of
// calling the registration entry point find it, laid out in the byte order of the
// platform's resource.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

std::vector<uint8_t> plugin_property_list(std::endian order);
