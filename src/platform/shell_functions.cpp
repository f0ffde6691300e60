/*
 * Forwards calls to shell32 and shlwapi through function pointers found at run time. Each wrapper
 * keeps its pointer in a local static, filled by bound on the first call and used directly from
 * then on. The library objects are local statics as well, so a library is loaded only when a
 * wrapper first needs it.
 */
#include "platform/shell_functions.h"

#include "platform/system_error.h"
#include "platform/system_library.h"

#include <shlobj.h>

namespace ks {

namespace {

system_library& shell32()
{
    static system_library library(L"shell32.dll");
    return library;
}

system_library& shlwapi()
{
    static system_library library(L"shlwapi.dll");
    return library;
}

// The function's address, cast to its WINAPI pointer type; raises when it cannot be had. Callers keep it
// in a static, so that a failed binding is tried again on the next call.
template <typename Fn> Fn bound(system_library& library, const char* name)
{
    if (library.module() == nullptr) {
        // Must be read right after the failed load. A code of 0 would report the failure as a
        // success, so ERROR_MOD_NOT_FOUND takes its place.
        const DWORD error = ::GetLastError();
        throw_system_error(error != ERROR_SUCCESS ? error : ERROR_MOD_NOT_FOUND, name);
    }
    const FARPROC found = library.function(name);
    if (found == nullptr) {
        throw_system_error(ERROR_PROC_NOT_FOUND, name);
    }
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
}

} // namespace

unique_hlocal command_line_to_argv(const wchar_t* command_line, int* count)
{
    using fn = LPWSTR*(WINAPI*)(LPCWSTR command_line, int* count);
    // Threads that make the first call together wait while one of them binds.
    static const fn split = bound<fn>(shell32(), "CommandLineToArgvW");
    // The argument strings lie in the same block as the pointer array, so no argument may be used
    // after the returned owner is gone.
    return unique_hlocal(split(command_line, count));
}

bool str_is_intl_equal(bool case_sensitive, const wchar_t* a, const wchar_t* b, int length)
{
    using fn = BOOL(WINAPI*)(BOOL case_sensitive, LPCWSTR a, LPCWSTR b, int length);
    static const fn compare = bound<fn>(shlwapi(), "StrIsIntlEqualW");
    return compare(case_sensitive ? TRUE : FALSE, a, b, length) != FALSE;
}

bool path_is_directory(const wchar_t* path)
{
    using fn = BOOL(WINAPI*)(LPCWSTR path);
    static const fn is_directory = bound<fn>(shlwapi(), "PathIsDirectoryW");
    return is_directory(path) != FALSE;
}

bool path_remove_file_spec(wchar_t* path)
{
    using fn = BOOL(WINAPI*)(LPWSTR path);
    static const fn remove = bound<fn>(shlwapi(), "PathRemoveFileSpecW");
    return remove(path) != FALSE;
}

// A failed deletion is returned, not raised; only a failed binding raises.
LSTATUS delete_key_tree(HKEY parent, const wchar_t* subkey)
{
    using fn = LSTATUS(WINAPI*)(HKEY parent, LPCWSTR subkey);
    static const fn remove = bound<fn>(shlwapi(), "SHDeleteKeyW");
    return remove(parent, subkey);
}

void shell_notify_associations_changed(UINT flush)
{
    using fn = void(WINAPI*)(LONG event, UINT flags, LPCVOID item1, LPCVOID item2);
    static const fn notify = bound<fn>(shell32(), "SHChangeNotify");
    // This event concerns no particular item, so both item pointers are null.
    notify(SHCNE_ASSOCCHANGED, flush, nullptr, nullptr);
}

} // namespace ks
