#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <utility>

namespace ks {

// Libraries this program binds at run time come from the system folder only. A library found anywhere
// else (the program's own folder, the current folder, PATH) could be one that a program of the user put
// there, and it would run with the uninstaller's rights.

// The system folder (GetSystemDirectoryW), without a trailing separator except after a drive; empty when
// the system names none.
std::wstring system_folder();

// Loads a library of the system folder by its file name: LoadLibraryExW with
// LOAD_LIBRARY_SEARCH_SYSTEM32, and where the system refuses that flag (ERROR_INVALID_PARAMETER, a
// system without the search flags), the full path under GetSystemDirectoryW with
// LOAD_WITH_ALTERED_SEARCH_PATH, so that its own dependencies are looked for there too. Never a search.
// Empty when the library cannot be loaded; the last error then says why.
unique_hmodule load_system_library(const wchar_t* name) noexcept;

// A library of the system folder for functions bound by name: loaded on first use and kept until the
// process ends. A load that fails is tried again on the next use. Thread-safe.
class system_library {
public:
    explicit system_library(std::wstring name) : name_(std::move(name)) {}
    system_library(const system_library&) = delete;
    system_library& operator=(const system_library&) = delete;

    const std::wstring& name() const noexcept { return name_; }

    // Null when the library cannot be loaded.
    HMODULE module() noexcept;

    // The function's address, null when the library or the function is missing. The caller casts it
    // to a pointer type declared WINAPI.
    FARPROC function(const char* name) noexcept;

private:
    const std::wstring name_;
    std::mutex lock_;
    unique_hmodule module_;
};

namespace details {

// The loader with LoadLibraryExW passed in, so that a test can play a system that refuses the flag.
using library_loader = HMODULE(WINAPI*)(LPCWSTR name, HANDLE file, DWORD flags);
unique_hmodule load_system_library(const wchar_t* name, library_loader load) noexcept;

} // namespace details

} // namespace ks
