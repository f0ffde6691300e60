#include "platform/library_search.h"

#include <windows.h>

namespace ks {

bool restrict_library_search_to_system_folder() noexcept
{
    // Bound by name: systems without the search flags lack the call, and a load-time import of it
    // would keep the program from starting there.
    using set_default_dll_directories = BOOL(WINAPI*)(DWORD flags);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return false;
    }
    const auto set = reinterpret_cast<set_default_dll_directories>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    return set != nullptr && set(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

bool make_system_folder_current() noexcept
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return length != 0 && length < MAX_PATH && ::SetCurrentDirectoryW(folder) != FALSE;
}

} // namespace ks
