// Pieces of the Windows platform bodies that tests reach: the two calls that leave the
// process (the per-user known folder, the shell's opener) go through replaceable pointers,
// and the clipboard block reader is callable on a block the test made itself.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

namespace windows_seams {

using KnownFolderPathFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

// SHGetKnownFolderPath and ShellExecuteW unless a test put its own in.
extern KnownFolderPathFn known_folder_path;
extern ShellExecuteFn shell_execute;

}  // namespace windows_seams

// The UTF-16 text of a clipboard memory block as UTF-8: read up to the first zero unit or
// the end of the block, whichever comes first. False when the block cannot be locked or
// the text cannot be converted.
bool clipboard_block_to_utf8(HANDLE block, std::string& text);
