#pragma once

#include <windows.h>

namespace ks::test {

constexpr DWORD app_window = WS_EX_APPWINDOW;

HMODULE executable();

// The dialog template as mapped in a module's image; null when the module has no such dialog.
const BYTE* mapped_template(HMODULE module, WORD id);

// The extended style field of an extended dialog template (a test failure when there is none).
DWORD extended_style(HMODULE module, WORD id);

// The linker of this build leaves the resource section writable; many map it read-only. The tests
// make a header's page read-only first, so that a protection left changed shows.
void make_read_only(const void* address);

MEMORY_BASIC_INFORMATION page_of(const void* address);

} // namespace ks::test
