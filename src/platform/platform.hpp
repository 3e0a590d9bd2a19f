// Operating-system functions with one body per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The per-user log folder, created when absent; with the flag, the path of the log file
// inside it. A folder that cannot be created is ignored. Empty when the system cannot say
// where the user's folders are.
std::string get_log_path(bool with_file_name);

// True only when the path exists and the process may write to it.
bool is_file_accessible(const std::string& path);

// True when some file-system object exists at the path; false when it does not or
// cannot be examined.
bool file_exists(const std::string& path);

// Opens a file or web address with the system's default application. The string is
// passed as a single argument, never through a shell; the opener's result is ignored.
// An empty string opens nothing (an empty log path must not open the working folder).
void open_file_with_default_editor(const std::string& path_or_address);

// The clipboard's plain text as UTF-8. False, with an empty text, when the clipboard
// holds no text or cannot be read.
bool GetClipboardText(std::string& text);

// Host label buffers: UTF-16 units in the machine's byte order, room for 255 of them and
// the terminating zero.
using LabelUnit = std::uint16_t;
constexpr std::size_t LABEL_BUFFER_UNITS = 256;

// UTF-8 text into a host label buffer. Invalid bytes become U+FFFD; a text longer than
// the buffer is cut at a character boundary, so the buffer always ends in a terminator.
void StringToWideCharArr(std::string text, LabelUnit* buffer);

// Wide text (UTF-16 on Windows, UTF-32 elsewhere) into a host label buffer, cut like
// StringToWideCharArr.
void WideStringToWideCharArr(const std::wstring& text, LabelUnit* buffer);

constexpr const char* LOG_FILE_NAME = "zarnic_pro_error_log.txt";
constexpr const char* LOG_FOLDER_NAME = "Velquor";

// The first line the system's version query prints (at most 63 bytes, line ending kept);
// empty when it cannot be had.
std::string os_version_line();

// Asks the system to back the whole large pages (2 MiB) inside [data, data + bytes) with
// large pages when they are first touched: a frame that writes tens of megabytes of fresh
// memory otherwise takes a page fault per 4 KiB. A hint only, for memory that is about to be
// written; the memory's contents and use stay the same, and a range holding no whole large
// page, or a system without such pages for ordinary memory, is left as it is.
void advise_large_pages(void* data, std::size_t bytes);

// Whether `bytes` of fresh memory can be mapped into the process now: a mapping of that size
// is made and unmapped at once, its pages never touched, so asking costs address space and
// commit charge for a moment and no memory. Libraries that map their own memory (the WebGPU
// implementation's buffers) fail where this does; what the C allocator keeps of memory freed
// to it does not count, as they cannot use it.
bool can_map_memory(std::size_t bytes);

// The cap set on the process's address space (RLIMIT_AS, as `ulimit -v` and `prlimit --as`
// set it) and what the process has mapped of it now; nothing where there is no such cap. A
// mapping refused while the cap leaves less than it asks for was refused by the cap, not for
// want of the machine's memory.
struct AddressSpaceCap {
    std::size_t limit = 0;
    std::size_t mapped = 0;
    // What the process may still map under it.
    std::size_t left() const { return limit > mapped ? limit - mapped : 0; }
};
std::optional<AddressSpaceCap> address_space_cap();

// Names the calling thread in the system's lists of a process's threads and in debuggers.
// Linux keeps the first 15 bytes; on Windows the thread keeps the name it has.
void name_this_thread(const char* name);

// A thread that runs `body` on a stack of about `stack_bytes` (never below the system's
// least) and is joined when destroyed; `body` must not throw. Threads started for one
// frame's work with the default stack of several megabytes are mapped and unmapped afresh
// every frame, which costs milliseconds on some systems; small stacks stay in the thread
// library's cache. Throws std::system_error when the system starts no more threads.
class WorkerThread {
public:
    WorkerThread(std::function<void()> body, std::size_t stack_bytes);
    WorkerThread(WorkerThread&&) noexcept;
    WorkerThread& operator=(WorkerThread&&) = delete;
    ~WorkerThread();

    struct State;

private:
    std::unique_ptr<State> state_;
};
