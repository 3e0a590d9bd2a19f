// Windows bodies of the platform functions: the log lives in the user's local
// application-data folder, files open through the shell, and every path crosses the
// system boundary in its wide (UTF-16) form so that user folders outside ASCII work.
#include "platform.hpp"

#include <io.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>
#include <system_error>

#include "label_fit.hpp"
#include "platform_windows_seams.hpp"

namespace windows_seams {

KnownFolderPathFn known_folder_path = &SHGetKnownFolderPath;
ShellExecuteFn shell_execute = &ShellExecuteW;

}  // namespace windows_seams

namespace {

// UTF-8 to UTF-16; invalid bytes become U+FFFD. Empty for an empty text or a failed size
// query.
std::wstring wide_from_utf8(const std::string& text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), units);
    return wide;
}

// UTF-16 of a known length (no terminator needed) to UTF-8. False when the conversion
// fails; an empty input is an empty text.
bool utf8_from_wide(const wchar_t* units, std::size_t count, std::string& text) {
    text.clear();
    if (count == 0) return true;
    if (count > static_cast<std::size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(count);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, units, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    text.resize(static_cast<std::size_t>(bytes));
    if (WideCharToMultiByte(CP_UTF8, 0, units, length, text.data(), bytes, nullptr, nullptr) != bytes) {
        text.clear();
        return false;
    }
    return true;
}

// Copies UTF-16 units up to the first zero into a host label buffer, cut to fit.
// wcscpy_s ends the process on a source longer than its destination, so the source is
// cut before it is handed over, and the copy goes through a wchar_t array of the buffer's
// size rather than through the caller's 16-bit units.
void copy_label_units(const wchar_t* units, std::size_t count, LabelUnit* buffer) {
    const std::size_t length = label_units_that_fit(units, wcsnlen(units, count));
    wchar_t source[LABEL_BUFFER_UNITS];
    std::memcpy(source, units, length * sizeof(wchar_t));
    source[length] = L'\0';
    wchar_t copy[LABEL_BUFFER_UNITS];
    wcscpy_s(copy, LABEL_BUFFER_UNITS, source);
    static_assert(sizeof(wchar_t) == sizeof(LabelUnit));
    std::memcpy(buffer, copy, (length + 1) * sizeof(LabelUnit));
}

}  // namespace

bool clipboard_block_to_utf8(HANDLE block, std::string& text) {
    text.clear();
    const auto* units = static_cast<const wchar_t*>(GlobalLock(block));
    if (!units) return false;
    // The block's owner may not have terminated the text; its size is the only bound.
    const std::size_t capacity = GlobalSize(block) / sizeof(wchar_t);
    bool converted = false;
    try {
        converted = utf8_from_wide(units, wcsnlen(units, capacity), text);
    } catch (...) {
        text.clear();
    }
    GlobalUnlock(block);
    return converted;
}

bool GetClipboardText(std::string& text) {
    text.clear();
    if (!OpenClipboard(nullptr)) return false;
    bool result = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) result = clipboard_block_to_utf8(data, text);
    CloseClipboard();
    return result;
}

std::string get_log_path(bool with_file_name) {
    PWSTR known = nullptr;
    const HRESULT found = windows_seams::known_folder_path(FOLDERID_LocalAppData, 0, nullptr, &known);
    // The folder string is the caller's to free, also when the call failed.
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(known, &CoTaskMemFree);
    if (FAILED(found) || !known) return {};
    try {
        std::wstring folder = known;
        folder += L'\\';
        for (const char* c = LOG_FOLDER_NAME; *c; ++c) folder += static_cast<wchar_t>(*c);
        folder += L'\\';
        // Only the last level: the application-data folder itself always exists.
        CreateDirectoryW(folder.c_str(), nullptr);
        std::string path;
        if (!utf8_from_wide(folder.data(), folder.size(), path)) return {};
        return with_file_name ? path + LOG_FILE_NAME : path;
    } catch (...) {
        return {};
    }
}

bool is_file_accessible(const std::string& path) {
    const std::wstring wide = wide_from_utf8(path);
    if (wide.empty()) return false;
    return _waccess(wide.c_str(), 0) == 0 && _waccess(wide.c_str(), 2) == 0;
}

bool file_exists(const std::string& path) {
    const std::wstring wide = wide_from_utf8(path);
    return !wide.empty() && _waccess(wide.c_str(), 0) == 0;
}

void open_file_with_default_editor(const std::string& path_or_address) {
    // ShellExecuteW with an empty file opens the working folder.
    const std::wstring wide = wide_from_utf8(path_or_address);
    if (wide.empty()) return;
    windows_seams::shell_execute(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void StringToWideCharArr(std::string text, LabelUnit* buffer) {
    const std::wstring wide = wide_from_utf8(text);
    copy_label_units(wide.c_str(), wide.size(), buffer);
}

void WideStringToWideCharArr(const std::wstring& text, LabelUnit* buffer) {
    copy_label_units(text.c_str(), text.size(), buffer);
}

std::string os_version_line() {
    // The Windows build names the system without asking it for a version.
    return "Windows";
}

// Large pages need a privilege ordinary users lack and must be allocated as such; the
// lists keep the normal pages.
void advise_large_pages(void*, std::size_t) {}

bool can_map_memory(std::size_t bytes) {
    if (bytes == 0) return true;
    void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) return false;
    ::VirtualFree(block, 0, MEM_RELEASE);
    return true;
}

// A Windows process has no cap of its own on its address space; a job's limit on its
// committed memory is not told apart from the machine's.
std::optional<AddressSpaceCap> address_space_cap() { return std::nullopt; }

void name_this_thread(const char*) {}

struct WorkerThread::State {
    std::function<void()> body;
    HANDLE thread = nullptr;
};

namespace {

DWORD WINAPI run_worker(LPVOID state) {
    static_cast<WorkerThread::State*>(state)->body();
    return 0;
}

}  // namespace

WorkerThread::WorkerThread(std::function<void()> body, std::size_t stack_bytes)
    : state_(std::make_unique<State>()) {
    state_->body = std::move(body);
    state_->thread =
        ::CreateThread(nullptr, stack_bytes, run_worker, state_.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!state_->thread) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category());
}

WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;

WorkerThread::~WorkerThread() {
    if (!state_) return;
    ::WaitForSingleObject(state_->thread, INFINITE);
    ::CloseHandle(state_->thread);
}
