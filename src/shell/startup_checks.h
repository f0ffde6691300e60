#pragma once

#include <windows.h>

namespace ks {

class single_instance_mutex;

// How the start-up checks ended: passed, or the check that refused.
enum class startup_verdict { passed, lock_busy, not_administrator, product_running };

// The checks before the uninstall dialog, in order: the application lock, the language, mirrored
// templates for a right-to-left language, administrator rights, and the product closed. A check that
// refuses has shown its message box, unless silent: a silent run shows none and does not wait for the
// product to close (a running product refuses at once).
startup_verdict run_startup_checks(single_instance_mutex& lock, bool silent);

namespace details {

// What the checks ask the system; a test passes its own to act as a user without rights or a machine
// where the product runs.
struct startup_check_steps {
    void (*choose_language)();
    bool (*is_administrator)();
    LONG (*count_instances)();
};
startup_check_steps system_startup_check_steps();

startup_verdict run_startup_checks(single_instance_mutex& lock, const startup_check_steps& steps, bool silent);

} // namespace details

} // namespace ks
