#include "sim_host.hpp"

#include <gtest/gtest.h>

namespace {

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

TEST(Module, MissingFileIsReported) {
    sim::Module module("/nonexistent/ZarnicPro.so");
    EXPECT_FALSE(module.loaded());
    EXPECT_FALSE(module.error().empty());
}

}  // namespace
