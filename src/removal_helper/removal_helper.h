#pragma once

#include "platform/hand_off_block.h"

namespace ks {

// Waits until the uninstaller's process has ended, deletes its file (101 attempts, 100 ms apart), then
// removes folder_levels folders upward from its folder, each with up to 10 attempts; the first folder
// that cannot be removed ends the climb. uninstaller_path and folder_levels change in place.
void wait_then_delete(hand_off_block& block);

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
