/*
 * Finds the running program's path and splits paths as plain text, without asking the file system.
 */
#include "platform/program_path.h"

#include <windows.h>

#include <cstdlib>

namespace ks {

std::wstring own_program_path()
{
    // The run time's copy; msvcrt.dll has no _get_wpgmptr, and fills _wpgmptr only for a wide entry point.
    const wchar_t* runtime_path = _wpgmptr;
    if (runtime_path != nullptr && *runtime_path != L'\0') {
        return runtime_path;
    }
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A path that does not fit is cut short and reported as MAX_PATH, so that length is refused
    // too.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::wstring(buffer, length);
}

std::wstring file_stem(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Searched after the folder is cut off, so a dot in a folder's name does not count:
    // "C:\a.b\tool.v2.exe" gives "tool.v2".
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) {
        name.erase(dot);
    }
    return name;
}

std::wstring folder_part(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return {};
    }
    std::wstring folder = path.substr(0, slash);
    // A run of separators goes as a whole; "C:\x" gives "C:", and "\x" gives an empty string.
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return folder;
}

} // namespace ks
