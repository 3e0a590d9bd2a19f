// Writes the Windows plug-in resource's data, the property list in little-endian order, into
// the file the resource script names. Run at build time, so that the resource is made from
// the same identity that registration and global setup use.
#include <bit>
#include <cstdio>
#include <fstream>
#include <vector>

#include "PluginPropertyList.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> bytes = plugin_property_list(std::endian::little);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
