#include "shell/exit_codes.h"

#include <windows.h>

namespace ks {

bool counts_as_left(bool folder_entry, bool left, unsigned long error) noexcept
{
    return left && (!folder_entry || error != ERROR_DIR_NOT_EMPTY);
}

int exit_code_of(const run_outcome& outcome, bool silent) noexcept
{
    if (outcome.startup == startup_verdict::no_visible_window_station) {
        return exit_user_exit;
    }
    if (!silent) {
        return exit_uninstalled;
    }
    switch (outcome.startup) {
    case startup_verdict::lock_busy:
        return exit_lock_busy;
    case startup_verdict::not_administrator:
        return exit_not_administrator;
    case startup_verdict::product_running:
        return exit_product_running;
    case startup_verdict::no_visible_window_station:
        return exit_user_exit;
    case startup_verdict::passed:
        break;
    }
    if (outcome.action_failed || outcome.unregistration_failed || outcome.hand_off_failed) {
        return exit_action_failed;
    }
    if (!outcome.log_found) {
        return exit_no_uninstall_log;
    }
    if (!outcome.log_read_whole || outcome.log_file_left || outcome.entries_left > 0) {
        return exit_action_failed;
    }
    return exit_uninstalled;
}

} // namespace ks
