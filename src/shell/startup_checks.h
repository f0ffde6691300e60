#pragma once

#include <windows.h>

#include <string>

namespace ks {

class single_instance_mutex;

// How the start-up checks ended: passed, or the check that refused.
// no_visible_window_station is decided before the checks run (see window_station_visible): nobody could
// answer a window there.
enum class startup_verdict { passed, lock_busy, not_administrator, product_running, no_visible_window_station };

// The checks before the uninstall dialog, in order: the application lock, the language, mirrored
// templates for a right-to-left language, administrator rights, and the product closed. A check that
// refuses has shown its message box, unless silent: a silent run shows none and does not wait for the
// product to close (a running product refuses at once).
startup_verdict run_startup_checks(single_instance_mutex& lock, bool silent);

namespace details {

// What the checks ask the system and the user; a test passes its own to act as a user without rights,
// a machine where the product runs, or a product-running box that could not be shown.
struct startup_check_steps {
    void (*choose_language)();
    bool (*is_administrator)();
    LONG (*count_instances)();
    // Shows the product-running box (message_box) and answers the pressed button, 0 when no box could
    // be shown.
    int (*product_running_box)(const std::wstring& text, const wchar_t* caption, UINT flags);
};
startup_check_steps system_startup_check_steps();

startup_verdict run_startup_checks(single_instance_mutex& lock, const startup_check_steps& steps, bool silent);

} // namespace details

} // namespace ks
