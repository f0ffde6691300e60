#pragma once

#include "platform/hand_off_block.h"

#include <windows.h>

#include <cstddef>

namespace ks {

// Waits until the uninstaller's process has ended, deletes its file (101 attempts, 100 ms apart), then
// removes folder_levels folders upward from its folder, each with up to 10 attempts; the first folder
// that cannot be removed ends the climb. Each file and folder is deleted through a handle, and only when
// its final path is the path meant; one that leads elsewhere (a link) is left at once. uninstaller_path
// and folder_levels change in place.
void wait_then_delete(hand_off_block& block);

// The shell command line's buffer, in units with the terminating zero.
constexpr std::size_t shell_command_capacity = 2 * MAX_PATH;

// Writes into command the line that has the command interpreter delete this program's file:
// "<interpreter>" /D /c del "<own path>" > nul (/D: without the AutoRun command that any program of the
// user may set). False, with command unusable, when a path is empty or holds a character the interpreter
// does not take as part of a quoted name (% ! ^ " &), or when the line would not fit.
bool build_shell_command(const wchar_t* interpreter, const wchar_t* own_path,
                         wchar_t (&command)[shell_command_capacity]) noexcept;

// Has a hidden, suspended command interpreter from shell_folder (the system folder in the shipped
// program) delete this program's file once this process has ended. On success the process ends here
// with code 0; false means nothing was started and the priorities are back to normal. An empty folder
// (the system folder could not be had) gives false at once.
bool delete_self_by_shell(const wchar_t* shell_folder);

// The helper's whole run after its start-up check: reads the block from the mapping the command line
// names, confirms the hand-off, deletes, then deletes itself (or schedules that for the next restart).
// Returns the exit code, 0.
int run_removal_helper(const wchar_t* mapping_name, const wchar_t* shell_folder);

} // namespace ks
