#pragma once

#include "shell/startup_checks.h"

namespace ks {

// Exit codes of a silent run, from the Windows error table, so that deployment tools read them as
// they read an installer's. 0 is success to every package manager, and 3010 is success with a restart
// pending to the deployment tools; none of the others is read as success by any of them.
enum : int {
    exit_uninstalled = 0,
    exit_action_failed = 1603,        // ERROR_INSTALL_FAILURE: something listed was left, or the log was cut
    exit_no_uninstall_log = 1605,     // ERROR_UNKNOWN_PRODUCT: no uninstall log was found
    exit_lock_busy = 1618,            // ERROR_INSTALL_ALREADY_RUNNING: a second copy, or the lock held
    exit_not_administrator = 740,     // ERROR_ELEVATION_REQUIRED
    exit_invalid_command_line = 1639, // ERROR_INVALID_COMMAND_LINE
    exit_product_running = 170,       // ERROR_BUSY, "The requested resource is in use.": the product runs
    exit_user_exit = 1602,            // ERROR_INSTALL_USEREXIT: a dialog nobody can see cannot be answered
    exit_restart_required = 3010,     // ERROR_SUCCESS_REBOOT_REQUIRED: done, but held files go at the restart
};

// What a run came to, as far as the exit code depends on it.
struct run_outcome {
    startup_verdict startup = startup_verdict::passed;
    bool action_failed = false;            // the uninstall action ended by an error of its own
    bool unregistration_failed = false;    // a registered product executable could not be started
    bool unregistration_timed_out = false; // silent: the product's executable outlasted its bound; nothing removed
    bool log_found = false;                // an uninstall log was found (and then read)
    bool log_read_whole = false;           // the reader reached the end of the log
    bool log_file_left = false;            // the uninstall log file itself could not be deleted
    int entries_left = 0;                  // listed files, registration entries and folders left (see counts_as_left)
    int entries_at_restart = 0;            // held files and their folders marked for deletion at the next restart
    bool hand_off_failed = false;          // the uninstall ran, but the removal helper did not confirm the hand-off
};

// Whether an entry's outcome makes the uninstall incomplete: a file or the registration entry that
// could not be removed, or a folder left for any reason but not being empty (ERROR_DIR_NOT_EMPTY, which
// kept files, the user's own files and the uninstaller's own folder cause by design).
bool counts_as_left(bool folder_entry, bool left, unsigned long error) noexcept;

// The exit code of a run with a valid command line (an invalid one ends before any run, with 1639).
// A run without /S in a window station nobody can see ends with 1602 before anything is done.
// Otherwise, without /S, a run ends with 0 whatever happened (a refusal, a cancelled dialog, a failure: the user
// has seen a box); with /S the code says what happened:
//   refused: 1618, 740 or 170 by the check that refused;
//   the uninstall action failed, a registered product executable could not be started or did not end
//   within its bound (nothing was removed then), the log file or anything listed was left, the log was
//   not read to its end, or the hand-off was not confirmed: 1603;
//   no uninstall log: 1605 (the unregistration and the self-removal still ran);
//   otherwise 3010 when anything is marked for deletion at the next restart (Windows is never restarted
//   by this program), and 0 when not.
int exit_code_of(const run_outcome& outcome, bool silent) noexcept;

} // namespace ks
