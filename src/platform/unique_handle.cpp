/*
 * Gives back each kind of Windows resource with its own release function, run through one helper
 * that restores the caller's last error. The release functions' results are dropped, so a failed
 * release goes unnoticed.
 */
#include "platform/unique_handle.h"

namespace ks::details {

namespace {

template <typename Fn> void keeping_last_error(Fn fn) noexcept
{
    // Saved before fn runs, since a release may overwrite it.
    const DWORD error = ::GetLastError();
    fn();
    ::SetLastError(error);
}

} // namespace

void handle_traits::close(HANDLE value) noexcept
{
    keeping_last_error([&] { ::CloseHandle(value); });
}

void file_traits::close(HANDLE value) noexcept
{
    // The same release as for other handles; the traits differ in their empty value.
    keeping_last_error([&] { ::CloseHandle(value); });
}

void find_traits::close(HANDLE value) noexcept
{
    // A search handle must be closed by FindClose, not CloseHandle.
    keeping_last_error([&] { ::FindClose(value); });
}

void hkey_traits::close(HKEY value) noexcept
{
    keeping_last_error([&] { ::RegCloseKey(value); });
}

void hmodule_traits::close(HMODULE value) noexcept
{
    keeping_last_error([&] { ::FreeLibrary(value); });
}

void hlocal_traits::close(HLOCAL value) noexcept
{
    keeping_last_error([&] { ::LocalFree(value); });
}

void view_traits::close(void* value) noexcept
{
    keeping_last_error([&] { ::UnmapViewOfFile(value); });
}

void icon_traits::close(HICON value) noexcept
{
    keeping_last_error([&] { ::DestroyIcon(value); });
}

} // namespace ks::details
