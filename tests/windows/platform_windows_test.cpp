// The Windows platform bodies under Wine: the log folder in a profile path outside ASCII,
// file checks, the shell opener, and clipboard text.
#include "ZarnicPro_Err.hpp"
#include "platform.hpp"
#include "platform_windows_seams.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Going through u8string gives UTF-8 bytes for non-ASCII names whatever the process code page,
// which is the form the log path checks compare against.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A file that can't be opened reads as an empty string rather than failing the test at this point.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What the stand-in known-folder call hands out, and what the stand-in opener was asked.
std::wstring g_known_folder;
// One recorded shell call: a null verb or file is kept as the text (null) so it still shows in a
// comparison, and the parameters and directory are kept only as whether they were given.
struct ShellCall {
    HWND window;
    std::wstring verb, file;
    bool has_parameters, has_directory;
    INT show;
};
std::vector<ShellCall> g_shell_calls;

// Answers only the local application data folder with no flags and no token; anything else fails
// with E_INVALIDARG. The copy is made with CoTaskMemAlloc, as SHGetKnownFolderPath hands out its
// result.
HRESULT WINAPI fake_known_folder(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* out) {
    if (!IsEqualGUID(id, FOLDERID_LocalAppData) || flags != 0 || token != nullptr) return E_INVALIDARG;
    // The terminator is counted: a 20-character path takes 21 wide characters, 42 bytes with
    // Windows' 2-byte wchar_t.
    const std::size_t bytes = (g_known_folder.size() + 1) * sizeof(wchar_t);
    *out = static_cast<PWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    std::memcpy(*out, g_known_folder.c_str(), bytes);
    return S_OK;
}

// Fails with a null result, so the platform's handling of no known folder can be checked.
HRESULT WINAPI missing_known_folder(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* out) {
    *out = nullptr;
    return E_FAIL;
}

// Records the call and returns 33; ShellExecuteW reports success with values above 32, so the
// caller sees the open as done.
HINSTANCE WINAPI fake_shell_execute(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                    LPCWSTR directory, INT show) {
    g_shell_calls.push_back({window, verb ? verb : L"(null)", file ? file : L"(null)", parameters != nullptr,
                             directory != nullptr, show});
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
}

// A profile folder whose name is outside ASCII and outside any legacy code page, with the
// two outside calls replaced for the test.
class WindowsPlatform : public ::testing::Test {
protected:
    // Each test gets its own profile folder, named from the process id and a counter. The seams
    // point at the recording functions until TearDown puts back SHGetKnownFolderPath and
    // ShellExecuteW.
    void SetUp() override {
        static int serial = 0;
        profile_ = fs::temp_directory_path() /
                   (L"zarnic Zo\u00eb \u65e5\u672c \u0416 " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++serial));
        // Wine hands out process ids again, and a run's log file, held open, outlives its
        // folder's removal: what an earlier run left under this name goes first.
        std::error_code ignored;
        fs::remove_all(profile_, ignored);
        fs::create_directories(profile_);
        // What the known-folder lookup returns, so the log folder is made inside this profile.
        g_known_folder = profile_.wstring();
        g_shell_calls.clear();
        windows_seams::known_folder_path = &fake_known_folder;
        windows_seams::shell_execute = &fake_shell_execute;
    }

    void TearDown() override {
        // Restoring the real functions keeps later tests in this process, including those without
        // this fixture, from reaching the recorder.
        windows_seams::known_folder_path = &SHGetKnownFolderPath;
        windows_seams::shell_execute = &ShellExecuteW;
        std::error_code ignored;  // the log stream may still hold its file open
        fs::remove_all(profile_, ignored);
    }

    fs::path profile_;
};

TEST_F(WindowsPlatform, LogFolderInsideANonAsciiProfile) {
    // The folder form ends in a backslash and the call creates the folder, as the is_directory
    // check shows; the file form appends the log file's name.
    const std::string folder = get_log_path(false);
    EXPECT_EQ(folder, utf8(profile_) + "\\Velquor\\");
    EXPECT_TRUE(fs::is_directory(profile_ / L"Velquor"));
    EXPECT_EQ(get_log_path(true), folder + "zarnic_pro_error_log.txt");
}

TEST_F(WindowsPlatform, LogLineWrittenInsideANonAsciiProfile) {
    log_error("written through the wide calls");
    const fs::path file = profile_ / L"Velquor" / L"zarnic_pro_error_log.txt";
    // read_file opens in text mode, so a two-byte line ending reads back as a single newline.
    EXPECT_NE(read_file(file).find(": written through the wide calls\n"), std::string::npos);
    EXPECT_TRUE(file_exists(get_log_path(true)));
    EXPECT_TRUE(is_file_accessible(get_log_path(true)));
}

// Past its bound the log becomes the old file, replacing the one before: Windows moves no
// file onto another unless asked to. Lines end in two bytes here, which the bound counts.
TEST_F(WindowsPlatform, AFullLogReplacesTheOldOne) {
    const fs::path folder = profile_ / L"Velquor";
    const fs::path file = folder / L"zarnic_pro_error_log.txt";
    const fs::path old = folder / OLD_LOG_FILE_NAME;
    const auto line = [](int i) { return "line " + std::to_string(100000 + i) + " " + std::string(100, '.'); };
    log_error(line(0));
    // As many lines as the bound holds fill a file; the next starts the log again.
    const int per_file = static_cast<int>(LOG_FILE_BYTES / fs::file_size(file));
    // Twice that many more lines fill the log, move it to the old file, fill a second log and move
    // that too, so the old file must hold only the second full log.
    for (int i = 1; i <= 2 * per_file; ++i) log_error(line(i));
    const std::string moved = read_file(old);
    // Line per_file - 1 ended the first full log; finding it would mean the second move did not
    // replace the first.
    EXPECT_EQ(moved.find(": " + line(per_file - 1) + "\n"), std::string::npos) << "the first full log was not replaced";
    // The first line in the old file must be line per_file, where the second full log began.
    EXPECT_EQ(moved.find(": " + line(per_file) + "\n"), moved.find(": ")) << "the second full log does not start it";
    EXPECT_NE(moved.find(": " + line(2 * per_file - 1) + "\n"), std::string::npos);
    EXPECT_EQ(read_file(file).find(": " + line(2 * per_file) + "\n"), read_file(file).find(": "));
    EXPECT_LE(fs::file_size(old), LOG_FILE_BYTES);
    EXPECT_LE(fs::file_size(file), LOG_FILE_BYTES);
}

TEST_F(WindowsPlatform, NoKnownFolderMeansNoLogPathAndNothingOpened) {
    windows_seams::known_folder_path = &missing_known_folder;
    EXPECT_EQ(get_log_path(false), "");
    EXPECT_EQ(get_log_path(true), "");

    const fs::path old_working = fs::current_path();
    // The profile is empty here, so the is_empty check below catches a log file made relative to
    // the working folder.
    fs::current_path(profile_);
    log_error("dropped");
    open_file_with_default_editor(get_log_path(false));
    open_file_with_default_editor(get_log_path(true));
    // Moved back before TearDown removes the profile; Windows will not delete a folder that is a
    // process's working folder.
    fs::current_path(old_working);

    EXPECT_TRUE(fs::is_empty(profile_)) << "the working folder got a log file";
    EXPECT_TRUE(g_shell_calls.empty()) << "the working folder was opened";
}

TEST_F(WindowsPlatform, FileChecks) {
    const fs::path file = profile_ / L"\u00e9crit.txt";
    const fs::path read_only = profile_ / L"lecture seule \u65e5.txt";
    std::ofstream(file) << "x";
    std::ofstream(read_only) << "x";
    // The read-only attribute makes this file exist but not count as accessible, which the table
    // expects.
    ASSERT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));

    struct Case {
        const char* name;
        std::string path;
        bool exists, accessible;
    };
    // A folder counts as existing and accessible; the empty path counts as neither.
    const Case cases[] = {
        {"missing", utf8(profile_ / L"absent \u00e9.txt"), false, false},
        {"writable file", utf8(file), true, true},
        {"folder", utf8(profile_), true, true},
        {"read-only file", utf8(read_only), true, false},
        {"empty path", "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_exists(c.path), c.exists) << c.name;
        EXPECT_EQ(is_file_accessible(c.path), c.accessible) << c.name;
    }
    // Clearing the attribute lets the file be removed along with the profile.
    SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Quotes, ampersands, a web address and UTF-8 must all reach the shell as the file argument
// converted to UTF-16 and otherwise unchanged, with the open verb, no parameters, no directory, no
// owner window and SW_SHOWNORMAL.
TEST_F(WindowsPlatform, OpenHandsTheWholeStringToTheShell) {
    struct Case {
        const char* name;
        std::string text;
        std::wstring file;
    };
    const Case cases[] = {
        {"spaces and quotes", "C:\\a folder\\it's a \"file\" & more.txt", L"C:\\a folder\\it's a \"file\" & more.txt"},
        {"web address", "https://example.com/a b?x=1&y='2'", L"https://example.com/a b?x=1&y='2'"},
        {"non-ascii path", "C:\\Zo\xC3\xAB\\\xE6\x97\xA5\\log.txt", L"C:\\Zo\u00eb\\\u65e5\\log.txt"},
        {"log folder", get_log_path(false), profile_.wstring() + L"\\Velquor\\"},
    };
    for (const auto& c : cases) {
        // Cleared for each case so the size check counts only this case's call.
        g_shell_calls.clear();
        open_file_with_default_editor(c.text);
        ASSERT_EQ(g_shell_calls.size(), 1u) << c.name;
        const ShellCall& call = g_shell_calls[0];
        EXPECT_EQ(call.window, nullptr) << c.name;
        EXPECT_EQ(call.verb, L"open") << c.name;
        EXPECT_EQ(call.file, c.file) << c.name;
        EXPECT_FALSE(call.has_parameters) << c.name;
        EXPECT_FALSE(call.has_directory) << c.name;
        EXPECT_EQ(call.show, SW_SHOWNORMAL) << c.name;
    }
}

TEST(WindowsVersion, NamesTheSystemOnly) {
    // The version line holds the system's name and no version number.
    EXPECT_EQ(os_version_line(), "Windows");
}

// A block of the global heap holding exactly the given bytes.
HGLOBAL global_block(const void* bytes, std::size_t size) {
    // GMEM_MOVEABLE is the kind of block SetClipboardData takes, so the clipboard tests use this
    // helper too. For size zero the block is allocated but nothing is copied; a failed allocation
    // returns null.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block && size) {
        std::memcpy(GlobalLock(block), bytes, size);
        GlobalUnlock(block);
    }
    return block;
}

// The cases show the rules: the text stops at the first zero wide character or the block's end,
// whichever comes first, and a trailing odd byte is dropped.
TEST(ClipboardBlock, ReadNoFurtherThanTheBlock) {
    struct Case {
        const char* name;
        std::vector<char> bytes;
        std::string expected;
    };
    const auto bytes_of = [](const std::wstring& units, std::size_t extra_bytes = 0) {
        // The bytes past the given units are 0x7f rather than zero, so the odd trailing byte can't
        // pass for half of a terminator.
        std::vector<char> bytes(units.size() * sizeof(wchar_t) + extra_bytes, '\x7f');
        std::memcpy(bytes.data(), units.data(), units.size() * sizeof(wchar_t));
        return bytes;
    };
    const Case cases[] = {
        {"terminated", bytes_of(std::wstring(L"abc\0", 4)), "abc"},
        {"unterminated", bytes_of(L"abc"), "abc"},
        {"unterminated non-ascii", bytes_of(L"\u00e9\u65e5"), "\xC3\xA9\xE6\x97\xA5"},
        {"odd byte at the end", bytes_of(L"abc", 1), "abc"},
        {"zero inside", bytes_of(std::wstring(L"ab\0cd", 5)), "ab"},
        {"only a terminator", bytes_of(std::wstring(L"\0", 1)), ""},
    };
    for (const auto& c : cases) {
        HGLOBAL block = global_block(c.bytes.data(), c.bytes.size());
        ASSERT_NE(block, nullptr) << c.name;
        std::string text = "stale";
        EXPECT_TRUE(clipboard_block_to_utf8(block, text)) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
        GlobalFree(block);
    }
    // A null block fails, and the output is still emptied rather than left stale.
    std::string text = "stale";
    EXPECT_FALSE(clipboard_block_to_utf8(nullptr, text));
    EXPECT_EQ(text, "");
}

// Puts one format on the clipboard (or none), owned by a window of the test's own.
class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        // A message-only window owns the clipboard, so the tests need no visible window.
        owner_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        if (owner_) DestroyWindow(owner_);
    }

    // Empties the clipboard and, for a nonzero format, hands it a block of the bytes; format 0
    // leaves it empty. Once SetClipboardData succeeds the system owns the block, so it is not
    // freed here.
    void put(UINT format, const void* bytes, std::size_t size) {
        ASSERT_TRUE(OpenClipboard(owner_));
        EmptyClipboard();
        if (format) {
            HGLOBAL block = global_block(bytes, size);
            ASSERT_NE(block, nullptr);
            ASSERT_NE(SetClipboardData(format, block), nullptr);
        }
        CloseClipboard();
    }

    HWND owner_ = nullptr;
};

TEST_F(Clipboard, TextAsUtf8) {
    const wchar_t accented[] = L"h\u00e9llo \u65e5";
    // sizeof counts the terminating zero, so the block holds the text as CF_UNICODETEXT expects
    // it.
    put(CF_UNICODETEXT, accented, sizeof accented);
    std::string text;
    EXPECT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, "h\xC3\xA9llo \xE6\x97\xA5");
}

TEST_F(Clipboard, EmptyText) {
    const wchar_t empty[] = L"";
    put(CF_UNICODETEXT, empty, sizeof empty);
    std::string text = "stale";
    EXPECT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, "");
}

TEST_F(Clipboard, NoText) {
    put(0, nullptr, 0);
    std::string text = "stale";
    EXPECT_FALSE(GetClipboardText(text));
    EXPECT_EQ(text, "");

    // A registered format holding bytes that aren't text must read as no text, the same as an
    // empty clipboard.
    const UINT other = RegisterClipboardFormatW(L"Zarnic test bytes");
    ASSERT_NE(other, 0u);
    const char bytes[] = "not text";
    put(other, bytes, sizeof bytes);
    text = "stale";
    EXPECT_FALSE(GetClipboardText(text));
    EXPECT_EQ(text, "");
}

TEST_F(Clipboard, LeftClosedForOthers) {
    const wchar_t word[] = L"word";
    put(CF_UNICODETEXT, word, sizeof word);
    std::string text;
    ASSERT_TRUE(GetClipboardText(text));
    // Opening again succeeds only when the reader closed it.
    ASSERT_TRUE(OpenClipboard(owner_));
    // Closed again so the next test's put can open the clipboard.
    CloseClipboard();
}

}  // namespace
