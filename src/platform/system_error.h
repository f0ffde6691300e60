#pragma once

#include <windows.h>

#include <system_error>

namespace ks {

// A failing Windows call reported as a system error that carries the Windows code.
[[noreturn]] void throw_system_error(DWORD code, const char* what = "");

} // namespace ks
