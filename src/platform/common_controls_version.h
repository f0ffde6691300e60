#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

namespace ks {

// Common controls 6.0 as major << 16 | minor.
constexpr DWORD common_controls_6 = 0x60000;

// The version of the common controls in force, major << 16 | minor, 0 when unknown: the greater of what
// comctl32's DllGetVersion answers and the version of the assembly that the process's activation
// context redirects comctl32.dll to. (Some loaders redirect to a 6.0 assembly whose module still
// answers 5.81.) Raises std::bad_alloc when memory runs out: a version that could not be read is no
// answer that its caller could go on with.
DWORD common_controls_version();
DWORD common_controls_dll_version() noexcept;

// What a library's DllGetVersion answers, major << 16 | minor: the module already loaded, else the
// library loaded from the system folder for the call and freed again. 0 when there is no such library
// there, no such export, or the call fails.
DWORD library_dll_version(const wchar_t* library) noexcept;

// Raises std::bad_alloc when memory runs out.
DWORD common_controls_redirected_version();

namespace details {

// The activation-context query's buffer, count 8-byte units aligned for the structure at its head;
// passed in so that a test can play an allocation that fails.
using query_buffer = std::unique_ptr<ULONGLONG[]>;
using query_buffer_allocator = query_buffer (*)(std::size_t count);
DWORD common_controls_redirected_version(query_buffer_allocator allocate);

} // namespace details

} // namespace ks
