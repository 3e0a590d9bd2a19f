// The Linux clipboard reader against stand-in clipboard tools on a search path of their own.
#include "platform.hpp"
#include "test_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ClipboardCase {
    const char* name;
    const char* wl_paste;  // shell body of the stand-in tool; nullptr: not installed
    const char* xclip;
    bool read;
    const char* text;
};

class LinuxClipboard : public ::testing::TestWithParam<ClipboardCase> {
protected:
    void SetUp() override {
        bin_ = home_.path() + "/bin";
        std::filesystem::create_directory(bin_);
        // An unset PATH is saved as empty, since getenv returns null for it.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", bin_.c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

    void install(const std::string& name, const char* body) {
        // A null body leaves the tool absent.
        if (!body) return;
        const std::string tool = bin_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is made executable.
        std::ofstream(tool) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    }
    std::string record() const { return home_.path() + "/args.txt"; }

    ScopedTempHome home_;
    std::string bin_, old_path_;
};

TEST_P(LinuxClipboard, ReadsTheFirstToolThatAnswers) {
    const ClipboardCase& c = GetParam();
    install("wl-paste", c.wl_paste);
    install("xclip", c.xclip);
    std::string text = "stale";
    // Seeded with "stale", so cases expecting an empty text show that a failed read clears it.
    EXPECT_EQ(GetClipboardText(text), c.read);
    EXPECT_EQ(text, c.text);
}

// A tool exiting non-zero has its output dropped, and an empty answer from a tool that succeeds
// counts as none.
INSTANTIATE_TEST_SUITE_P(
    Tools, LinuxClipboard,
    ::testing::Values(
        ClipboardCase{"NoToolInstalled", nullptr, nullptr, false, ""},
        ClipboardCase{"WaylandText", "printf 'a b\\n\\303\\251'", "printf other", true, "a b\n\xc3\xa9"},
        ClipboardCase{"WaylandFailsX11Answers", "printf junk; exit 1", "printf x11", true, "x11"},
        ClipboardCase{"OnlyX11", nullptr, "printf '<color rgb=\"FF0000\"/>'", true, "<color rgb=\"FF0000\"/>"},
        ClipboardCase{"BothEmpty", "exit 0", "exit 0", false, ""},
        ClipboardCase{"BothFail", "printf half; exit 2", "kill -9 $$", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinuxClipboard, ToolsGetTheirArgumentsDirectlyWithoutAShell) {
    // Each tool logs every argument on its own line and then fails, so both run: wl-paste's three
    // arguments come first, then xclip's three.
    const std::string body = "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record() + "'; done; exit 1";
    install("wl-paste", body.c_str());
    install("xclip", body.c_str());
    std::string text;
    EXPECT_FALSE(GetClipboardText(text));
    std::ifstream in(record());
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "--no-newline\n--type\ntext/plain\n-selection\nclipboard\n-out\n");
}

TEST_F(LinuxClipboard, AToolThatHangsIsGivenUp) {
    // exec makes sleep replace the shell, so the tool keeps running; the expected "fallback" shows
    // its partial output is dropped.
    install("wl-paste", "printf partial; exec sleep 30");
    install("xclip", "printf fallback");
    std::string text;
    EXPECT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, "fallback");
}

}  // namespace
