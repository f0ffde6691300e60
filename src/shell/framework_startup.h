#pragma once

#include <windows.h>

namespace ks {

// The exit code of a process whose framework start-up failed (after "Initialization Error").
constexpr int initialization_error_exit_code = -11;

// Common controls 6.0 as major << 16 | minor.
constexpr DWORD common_controls_6 = 0x60000;

// The steps of the framework start-up, in the order run_framework_startup takes them. The first makes
// the system folder the only place later library loads look in (restrict_library_search_to_system_folder).

// No system error boxes for missing media or files.
void set_startup_error_mode() noexcept;

// The C run time's locale becomes process-wide and the standard library's global locale the user's,
// else the environment's, else the classic one. Raises std::runtime_error when the global locale then
// cannot classify characters.
void set_startup_locale();

// The version of the common controls in force, major << 16 | minor, 0 when unknown: the greater of what
// comctl32's DllGetVersion answers and the version of the assembly that the process's activation
// context redirects comctl32.dll to. (Some loaders redirect to a 6.0 assembly whose module still
// answers 5.81.)
DWORD common_controls_version() noexcept;
DWORD common_controls_dll_version() noexcept;

// What a library's DllGetVersion answers, major << 16 | minor: the module already loaded, else the
// library loaded from the system folder for the call and freed again. 0 when there is no such library
// there, no such export, or the call fails.
DWORD library_dll_version(const wchar_t* library) noexcept;
DWORD common_controls_redirected_version() noexcept;

// Raises std::logic_error("logic error") when the common controls are older than 6.0.
void require_common_controls();

// Registers the control classes the dialogs use.
void initialise_common_controls();

// All steps under one handler, then the application id and this process's running-instance count.
// On any failure it shows "Initialization Error" (not when silent) and ends the process with exit
// code -11.
void run_framework_startup(bool silent) noexcept;

// The box without owner, caption or localisation (none when silent), then the end of the process.
[[noreturn]] void fail_initialization(bool silent) noexcept;

} // namespace ks
