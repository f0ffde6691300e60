#include "shell/exit_codes.h"

#include <windows.h>

namespace ks {

// The codes are the Windows error table's own, and the product-running one is read as success by no
// package manager (0, 1605, 1614, 1641 and 3010 are, to one or another) and shared with no other code.
static_assert(exit_action_failed == ERROR_INSTALL_FAILURE && exit_no_uninstall_log == ERROR_UNKNOWN_PRODUCT &&
              exit_lock_busy == ERROR_INSTALL_ALREADY_RUNNING &&
              exit_invalid_command_line == ERROR_INVALID_COMMAND_LINE && exit_product_running == ERROR_BUSY &&
              exit_user_exit == ERROR_INSTALL_USEREXIT && exit_restart_required == ERROR_SUCCESS_REBOOT_REQUIRED);
static_assert(exit_product_running != 0 && exit_product_running != 1605 && exit_product_running != 1614 &&
              exit_product_running != 1641 && exit_product_running != 3010);
static_assert(exit_product_running != exit_action_failed && exit_product_running != exit_no_uninstall_log &&
              exit_product_running != exit_lock_busy && exit_product_running != exit_not_administrator &&
              exit_product_running != exit_invalid_command_line && exit_product_running != exit_user_exit &&
              exit_product_running != -11);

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
    if (outcome.action_failed || outcome.unregistration_failed || outcome.unregistration_timed_out ||
        outcome.hand_off_failed) {
        return exit_action_failed;
    }
    if (!outcome.log_found) {
        return exit_no_uninstall_log;
    }
    if (!outcome.log_read_whole || outcome.log_file_left || outcome.entries_left > 0) {
        return exit_action_failed;
    }
    return outcome.entries_at_restart > 0 ? exit_restart_required : exit_uninstalled;
}

} // namespace ks
