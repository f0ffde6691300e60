#pragma once

#include "platform/hand_off_block.h"

#include <windows.h>

#include <cstddef>

namespace ks {

// Reads the block from the inherited mapping whose handle value (decimal) is the whole command line, and
// closes that mapping. False, with the block untouched and no handle closed, for any other command line
// or a value that names no mapping of this process.
bool read_hand_off_block(const wchar_t* command_line, hand_off_block& block) noexcept;

// A silent run has nobody to answer a box: the system's boxes for critical errors, crashes and files it
// cannot open are turned off for this process and the processes it starts.
void turn_off_error_boxes() noexcept;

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
// user may set), followed by & rd "<own folder>" when the helper lies in a folder of its own (own_folder
// not null). False, with command unusable, when a path is empty or holds a character the interpreter
// does not take as part of a quoted name (% ! ^ " &), or when the line would not fit.
bool build_shell_command(const wchar_t* interpreter, const wchar_t* own_path, const wchar_t* own_folder,
                         wchar_t (&command)[shell_command_capacity]) noexcept;

// Has a hidden, suspended command interpreter from shell_folder (the system folder in the shipped
// program), working in the system folder, delete this program's file once this process has ended, and
// with own_folder the folder that holds it. On success the process ends here with code 0; false means
// nothing was started and the priorities are back to normal. An empty folder (the system folder could
// not be had) gives false at once.
bool delete_self_by_shell(const wchar_t* shell_folder, bool own_folder);

// The helper's whole run after its start-up check, with the block read (null when none could be):
// confirms the hand-off through the block's event, deletes, then deletes itself and its own folder (or
// schedules that for the next restart). Without a block nothing of the product is deleted and nothing is
// confirmed. Returns the exit code, 0.
int run_removal_helper(hand_off_block* block, const wchar_t* shell_folder);

} // namespace ks
