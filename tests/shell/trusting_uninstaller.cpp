// The uninstaller as it ships, but for one answer: nobody besides the system and the administrators
// holds a right on any place. Wine keeps no access lists, so the shipped program reads every place as
// the user's there; this program shows, end to end, what the uninstaller does on a machine whose places
// only administrators can change (an installation reached through an administrator's links).

#include "shell/command_line.h"
#include "shell/exit_codes.h"
#include "shell/framework_startup.h"
#include "shell/uninstall_app.h"

#include <windows.h>

namespace {

const bool framework_started = []() noexcept {
    ks::run_framework_startup(ks::program_command_line().silent);
    return true;
}();

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    try {
        ks::uninstall_app::instance().others_hold = [](HANDLE, ACCESS_MASK) { return false; };
    } catch (...) {
        // The answer could not be given: the run would be the shipped program's, which is not this test's.
        return ks::exit_action_failed;
    }
    return ks::run_uninstaller(ks::program_command_line());
}
