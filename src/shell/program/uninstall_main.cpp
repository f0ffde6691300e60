// The uninstaller's entry point and its framework start-up.

#include "shell/command_line.h"
#include "shell/framework_startup.h"
#include "shell/uninstall_app.h"

#include <windows.h>

namespace {

// Runs before wWinMain, from this program's static initialisation; a failure ends the process there,
// without its box when the command line asks for silence.
const bool framework_started = []() noexcept {
    ks::run_framework_startup(ks::program_command_line().silent);
    return true;
}();

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    return ks::run_uninstaller(ks::program_command_line());
}
