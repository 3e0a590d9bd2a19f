#include "sim_host.hpp"

#include <elf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The names a 64-bit ELF file defines in its dynamic symbol table with global, weak or unique
// binding: what other objects of the process can bind to.
std::set<std::string> exported_symbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto at = [&bytes](uint64_t offset, uint64_t size) {
        if (offset > bytes.size() || size > bytes.size() - offset) throw std::runtime_error("truncated ELF file");
        return bytes.data() + offset;
    };
    Elf64_Ehdr header;
    std::memcpy(&header, at(0, sizeof header), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
        throw std::runtime_error("not a 64-bit ELF file");
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), at(header.e_shoff, sizeof(Elf64_Shdr) * sections.size()),
                sizeof(Elf64_Shdr) * sections.size());
    std::set<std::string> names;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr& strings = sections.at(section.sh_link);
        for (uint64_t i = 1; i < section.sh_size / sizeof(Elf64_Sym); ++i) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, at(section.sh_offset + i * sizeof symbol, sizeof symbol), sizeof symbol);
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL) continue;
            names.insert(at(strings.sh_offset + symbol.st_name, 1));
        }
    }
    return names;
}

TEST(Module, LoadsAndRegistersItsIdentity) {
    sim::Module module(ZARNIC_PLUGIN_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    sim::Registration reg;
    EXPECT_EQ(module.register_effect(reg), PF_Err_NONE);
    EXPECT_EQ(reg.calls, 1);
    EXPECT_EQ(reg.name, "Zarnic Pro");
    EXPECT_EQ(reg.match_name, "VOXAZARNICPRO");
    EXPECT_EQ(reg.category, "Velquor");
    EXPECT_EQ(reg.entry_point_name, "EffectMain");
    EXPECT_EQ(reg.kind, ('e' << 24) | ('F' << 16) | ('K' << 8) | 'T');
    EXPECT_EQ(reg.api_version_major, 13);
    EXPECT_EQ(reg.api_version_minor, 29);
}

TEST(Module, UnknownCommandsSucceed) {
    sim::Module module(ZARNIC_PLUGIN_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    PF_InData in{};
    PF_OutData out{};
    for (PF_Cmd cmd : {PF_Cmd{PF_Cmd_RENDER}, PF_Cmd{PF_Cmd_FRAME_SETUP}, PF_Cmd{PF_Cmd_SEQUENCE_RESETUP}, PF_Cmd{99}}) {
        EXPECT_EQ(module.send(cmd, &in, &out, nullptr, nullptr, nullptr), PF_Err_NONE) << cmd;
    }
}

// A host loads many plug-ins into one process: a symbol the module exported could be bound
// in place of the host's or another plug-in's own of the same name (a library's inline or
// template code, say), or theirs in place of the module's.
TEST(Module, ExportsItsEntryPointsAlone) {
    EXPECT_EQ(exported_symbols(ZARNIC_PLUGIN_PATH),
              (std::set<std::string>{"EffectMain", "PluginDataEntryFunction2"}));
}

TEST(Module, MissingFileIsReported) {
    sim::Module module("/nonexistent/ZarnicPro.so");
    EXPECT_FALSE(module.loaded());
    EXPECT_FALSE(module.error().empty());
}

}  // namespace
