#pragma once

#include <windows.h>

#include <initializer_list>

namespace ks {

// The exit code of a process whose framework start-up failed (after "Initialization Error").
constexpr int initialization_error_exit_code = -11;

// The steps of the framework start-up, in the order run_framework_startup takes them. The first makes
// the system folder the only place later library loads look in (restrict_library_search_to_system_folder),
// the second makes it the current folder (make_system_folder_current): read the command line before.

// No system error boxes for missing media or files.
void set_startup_error_mode() noexcept;

// A silent run answers no box, so none of the system's either: no box for missing media, for a file
// that cannot be opened, nor for a crash (which then ends the process at once instead of waiting).
constexpr UINT silent_error_mode = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
void set_silent_error_mode() noexcept;

// The C run time's locale becomes process-wide and the standard library's global locale the user's,
// else the environment's, else the classic one. Raises std::runtime_error when the global locale then
// cannot classify characters.
void set_startup_locale();

// Raises std::logic_error("logic error") when the common controls are older than 6.0, and
// std::bad_alloc when memory runs out before their version is known.
void require_common_controls();

// Registers the control classes the dialogs use.
void initialise_common_controls();

// Where no box can be answered (silent, or a window station nobody sees: see boxes_can_be_answered),
// the system's error boxes are turned off first (set_silent_error_mode). Then all steps under one
// handler, then the application id and this process's running-instance count.
// On any failure it shows "Initialization Error" (only where a box can be answered) and ends the process
// with exit code -11.
void run_framework_startup(bool silent) noexcept;

// The box without owner, caption or localisation (none with no_box), then the end of the process.
[[noreturn]] void fail_initialization(bool no_box) noexcept;

namespace details {

// Runs the steps in order under the start-up's one handler: true when all returned, false as soon as one
// raised anything (the steps after it do not run). Passed in so that a test can play a failing step.
using startup_step = void (*)();
bool run_startup_steps(std::initializer_list<startup_step> steps) noexcept;

} // namespace details

} // namespace ks
