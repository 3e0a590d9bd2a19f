/*
 * Checks the error log: where its file lives, the stamp and header on each line, which error codes
 * get logged and what they are called, and how failures to write or open the file are handled. It
 * also checks that concurrent writers keep lines whole, that repeated lines are written once and
 * counted later (through RepeatedLines), and that the file moves to OLD_LOG_FILE_NAME once it
 * would pass LOG_FILE_BYTES. Each test runs inside a ScopedTempHome, so get_log_path resolves to a
 * temporary state folder. The Platform tests check the file helpers and
 * open_file_with_default_editor.
 */
#include "ZarnicPro_Err.hpp"
#include "RepeatedLines.hpp"
#include "platform.hpp"
#include "test_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// If the file cannot be opened, the stream copy inserts nothing and the result is an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Only width and height are set, because these are the fields the log prints as sizes.
PF_LayerDef buffer(int w, int h) {
    PF_LayerDef def{};
    def.width = w;
    def.height = h;
    return def;
}

TEST(ErrorLog, PathIsInTheStateFolderAndCreated) {
    ScopedTempHome home;
    // false gives the folder and true gives the file inside it. The expectation shows that
    // ScopedTempHome points XDG_STATE_HOME at home/state and that the folder is created by the
    // call.
    const std::string folder = get_log_path(false);
    EXPECT_EQ(folder, home.path() + "/state/Velquor");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(get_log_path(true), folder + "/zarnic_pro_error_log.txt");
}

TEST(ErrorLog, WithoutStateVariableFallsBackToHome) {
    ScopedTempHome home;
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(get_log_path(false), home.path() + "/.local/state/Velquor");
}

TEST(ErrorLog, LineFormat) {
    ScopedTempHome home;
    const PF_LayerDef in = buffer(1920, 1080), out = buffer(960, 540);
    log_error("both", nullptr, &in, &out);
    log_error("none");
    log_error("only output", nullptr, nullptr, &out);
    const std::string text = read_file(get_log_path(true));
    // Each line starts with a local date and time, then the product name and version, then ": ".
    const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} - Zarnic Pro v1\.0\.0: )");
    std::istringstream lines(text);
    std::vector<std::string> rest;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // The stamp must start at position 0; a stamp found in the middle of a line does not
        // count.
        ASSERT_TRUE(std::regex_search(line, m, stamp) && m.position(0) == 0) << line;
        rest.push_back(line.substr(m.length(0)));
    }
    ASSERT_EQ(rest.size(), 3u);
    // When both sizes are given, input comes before output, each after " - "; a missing buffer
    // leaves out its part.
    EXPECT_EQ(rest[0], "both - input: 1920x1080, output: 960x540");
    EXPECT_EQ(rest[1], "none");
    EXPECT_EQ(rest[2], "only output - output: 960x540");
    // Every line, the last included, ends with a newline.
    EXPECT_EQ(text.back(), '\n');
}

TEST(ErrorLog, EmptyMessageWritesNothing) {
    ScopedTempHome home;
    // An empty message does not even create the file.
    log_error("");
    EXPECT_FALSE(file_exists(get_log_path(true)));
}

TEST(ErrorLog, LogIfErrorSkipsNoneAndCancel) {
    ScopedTempHome home;
    // Success and user cancel are skipped; any other code is written as the context, a space, and
    // the code's name.
    log_if_error(PF_Err_NONE, "PreRender");
    log_if_error(PF_Interrupt_CANCEL, "PreRender");
    EXPECT_FALSE(file_exists(get_log_path(true)));
    log_if_error(PF_Err_INTERNAL_STRUCT_DAMAGED, "PreRender");
    const std::string text = read_file(get_log_path(true));
    EXPECT_NE(text.find(": PreRender PF_Err_INTERNAL_STRUCT_DAMAGED\n"), std::string::npos) << text;
}

TEST(ErrorLog, CodeNames) {
    // Known codes map to their names; any other value, negative ones included, is shown with its
    // number.
    const std::pair<PF_Err, const char*> cases[] = {
        {0, "PF_Err_NONE"},
        {4, "PF_Err_OUT_OF_MEMORY"},
        {512, "PF_Err_INTERNAL_STRUCT_DAMAGED"},
        {513, "PF_Err_INVALID_INDEX"},
        {514, "PF_Err_UNRECOGNIZED_PARAM_TYPE"},
        {515, "PF_Err_INVALID_CALLBACK"},
        {516, "PF_Err_BAD_CALLBACK_PARAM"},
        {517, "PF_Interrupt_CANCEL"},
        {518, "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT"},
        {7, "Unknown PF_Err (code: 7)"},
        {-1, "Unknown PF_Err (code: -1)"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(enumerate_pf_err(code), name);
}

TEST(ErrorLog, DeletedFileIsCreatedAnew) {
    ScopedTempHome home;
    log_error("first");
    // The next write must create a new file at the same path, so the logger cannot keep writing to
    // a handle on the deleted file.
    ASSERT_TRUE(std::filesystem::remove(get_log_path(true)));
    log_error("second");
    const std::string text = read_file(get_log_path(true));
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_NE(text.find(": second\n"), std::string::npos);
}

TEST(ErrorLog, ReadOnlyFileDropsTheLine) {
    // Root ignores file modes, so a folder at the file's path is used to make opening fail; the
    // test only checks that log_error returns and leaves the folder in place.
    if (::geteuid() == 0) {
        // root may write to read-only files; make the folder unusable instead.
        ScopedTempHome home;
        log_error("first");
        const std::string path = get_log_path(true);
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);  // a folder where the file should be
        log_error("dropped");
        EXPECT_TRUE(std::filesystem::is_directory(path));
        return;
    }
    ScopedTempHome home;
    log_error("first");
    const std::string path = get_log_path(true);
    ::chmod(path.c_str(), 0444);
    log_error("dropped");
    EXPECT_EQ(read_file(path).find("dropped"), std::string::npos);
}

TEST(ErrorLog, ConcurrentWritersKeepWholeLines) {
    ScopedTempHome home;
    std::vector<std::thread> threads;
    // 8 threads write 50 lines each, 400 in all; every line must match the whole pattern, so lines
    // from different threads never mix within a line.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) log_error("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();
    std::istringstream lines(read_file(get_log_path(true)));
    int count = 0;
    const std::regex whole(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} - Zarnic Pro v1\.0\.0: thread \d line \d+$)");
    for (std::string line; std::getline(lines, line); ++count) EXPECT_TRUE(std::regex_match(line, whole)) << line;
    EXPECT_EQ(count, 400);
}

// Lines of the log, each without its time stamp and header; a line that breaks the format
// fails the test.
std::vector<std::string> messages_of(const std::string& text) {
    // A failed match is an EXPECT, so reading continues; the test fails, but the remaining
    // messages are still collected.
    const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} - Zarnic Pro v1\.0\.0: )");
    std::vector<std::string> messages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(line, m, stamp)) << line;
        messages.push_back(line.substr(m.length(0)));
    }
    return messages;
}

// Group 1 holds the count and group 2 the latest text; the pattern takes "time" and "times".
const std::regex count_line(R"(^repeated (\d+) more times? until \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}: (.*)$)");

// A frame refused again and again: its two lines once each, then counted.
TEST(ErrorLog, RepeatedLinesAreWrittenOnceThenCounted) {
    ScopedTempHome home;
    const PF_LayerDef out = buffer(96, 54);
    // The id changes every frame, but repeat_key leaves it out, so all 40 render lines are a
    // single repeated line; each of the two lines is written once and then counted 39 more times.
    for (int frame = 0; frame < 40; ++frame) {
        log_error("PreRender: too many copies");
        log_error("SmartRender renderer::render() - renderer::render(id=" + std::to_string(frame) + "): refused",
                  nullptr, nullptr, &out);
    }
    std::vector<std::string> messages = messages_of(read_file(get_log_path(true)));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "PreRender: too many copies",
                            "SmartRender renderer::render() - renderer::render(id=0): refused - output: 96x54"}));
    // Lines enough to make the log forget the two give their counts, each with its latest text.
    for (size_t i = 0; i < REMEMBERED_LINES; ++i) log_error("other line " + std::to_string(i));
    messages = messages_of(read_file(get_log_path(true)));
    ASSERT_EQ(messages.size(), 2 + REMEMBERED_LINES + 2);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(messages[2 + REMEMBERED_LINES - 2], m, count_line)) << messages[16];
    EXPECT_EQ(m[1], "39");
    EXPECT_EQ(m[2], "PreRender: too many copies");
    ASSERT_TRUE(std::regex_match(messages[2 + REMEMBERED_LINES], m, count_line)) << messages[18];
    EXPECT_EQ(m[1], "39");
    EXPECT_EQ(m[2], "SmartRender renderer::render() - renderer::render(id=39): refused - output: 96x54");
}

// The counts not yet written reach the file when the plug-in is unloaded (here, when the
// process ends).
TEST(ErrorLogDeathTest, CountsAreWrittenAtTheEnd) {
    ScopedTempHome home;
    // The block runs in a child process; std::exit runs static destructors and atexit handlers
    // there, so the counts still pending reach the file before the parent reads it.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 3; ++i) log_error("the same warning");
            log_error("another");
            log_error("another");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::vector<std::string> messages = messages_of(read_file(get_log_path(true)));
    // Three identical lines give one line plus a count of 2; two give one line plus a count of 1,
    // written as "time". The count lines come after the last written line, the older repeat first.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "the same warning");
    EXPECT_EQ(messages[1], "another");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(messages[2], m, count_line)) << messages[2];
    EXPECT_EQ(m[1], "2");
    EXPECT_EQ(m[2], "the same warning");
    ASSERT_TRUE(std::regex_match(messages[3], m, count_line)) << messages[3];
    EXPECT_EQ(m[1], "1");
    EXPECT_NE(messages[3].find("repeated 1 more time until "), std::string::npos) << messages[3];
    EXPECT_EQ(m[2], "another");
}

// Distinct lines of one length, about 100 bytes, as a long session's might be.
std::string numbered_line(int i) {
    const std::string number = std::to_string(i);
    // The number is zero-padded to six digits, so every line has the same length and one line's
    // file size can measure how many fit.
    return "warning number " + std::string(6 - number.size(), '0') + number + std::string(80, '.');
}

// The numbered lines [first, end).
std::vector<std::string> numbered_lines(int first, int end) {
    std::vector<std::string> lines;
    for (int i = first; i < end; ++i) lines.push_back(numbered_line(i));
    return lines;
}

// Past its bound the log becomes the old file, which replaces the one before; no line is lost
// at the move, and neither file passes the bound.
TEST(ErrorLog, AFullLogBecomesTheOldOneAndStartsAgain) {
    ScopedTempHome home;
    const std::string path = get_log_path(true);
    const std::string old = get_log_path(false) + "/" + OLD_LOG_FILE_NAME;
    log_error(numbered_line(0));
    // As many lines as the bound holds fill a file; the next starts the log again.
    const int per_file = static_cast<int>(LOG_FILE_BYTES / std::filesystem::file_size(path));
    for (int i = 1; i < per_file; ++i) log_error(numbered_line(i));
    EXPECT_FALSE(file_exists(old));
    log_error(numbered_line(per_file));
    EXPECT_EQ(messages_of(read_file(old)), numbered_lines(0, per_file));
    EXPECT_EQ(messages_of(read_file(path)), numbered_lines(per_file, per_file + 1));
    EXPECT_LE(std::filesystem::file_size(old), LOG_FILE_BYTES);

    // The second time, the old file is replaced.
    for (int i = per_file + 1; i <= 2 * per_file; ++i) log_error(numbered_line(i));
    EXPECT_EQ(messages_of(read_file(old)), numbered_lines(per_file, 2 * per_file));
    EXPECT_EQ(messages_of(read_file(path)), numbered_lines(2 * per_file, 2 * per_file + 1));
}

// An old file that cannot be replaced (here a folder stands in its place): the log starts
// again in place, so that it stays bounded.
TEST(ErrorLog, ALogThatCannotMoveStartsAgainInPlace) {
    ScopedTempHome home;
    const std::string path = get_log_path(true);
    // A folder at the old file's name makes the move fail, so the log has to be emptied where it
    // is.
    std::filesystem::create_directory(get_log_path(false) + "/" + OLD_LOG_FILE_NAME);
    int written = 0;
    uint64_t largest = 0;
    // The size is checked after every write: no size may pass the bound, the last line must
    // survive, and fewer than 20000 lines kept shows that the file started again.
    for (; written < 20000; ++written) {
        log_error(numbered_line(written));
        largest = std::max<uint64_t>(largest, std::filesystem::file_size(path));
    }
    EXPECT_LE(largest, LOG_FILE_BYTES);
    const std::vector<std::string> messages = messages_of(read_file(path));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), numbered_line(written - 1));
    EXPECT_LT(messages.size(), 20000u);
}

TEST(Platform, FileChecks) {
    ScopedTempHome home;
    // file_exists and is_file_accessible return true for a folder as well as for a file.
    EXPECT_FALSE(file_exists(home.path() + "/missing"));
    EXPECT_FALSE(is_file_accessible(home.path() + "/missing"));
    EXPECT_TRUE(file_exists(home.path()));
    EXPECT_TRUE(is_file_accessible(home.path()));
}

TEST(Platform, OpenPassesThePathAsOneArgumentWithoutAShell) {
    ScopedTempHome home;
    // A stand-in xdg-open that records its arguments, one per line.
    const std::string bin = home.path() + "/bin";
    std::filesystem::create_directory(bin);
    const std::string record = home.path() + "/args.txt";
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record << "'; done\n";
    }
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    // The path holds spaces, quotes, $HOME and "; touch pwned". Through a shell it would be split
    // or expanded, or a second command would create "pwned" in the working folder, so one exact
    // line in the record proves it was passed as a single argument.
    const std::string tricky = home.path() + "/a file with 'quotes' \"and\" $HOME; touch pwned";
    open_file_with_default_editor(tricky);
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(read_file(record), tricky + "\n");
    EXPECT_FALSE(file_exists("pwned"));

    // An empty path (no known log folder) starts no opener at all.
    ::setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    // The record must be unchanged afterwards, so no xdg-open was started for the empty path.
    open_file_with_default_editor("");
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(read_file(record), tricky + "\n");
}

}  // namespace
