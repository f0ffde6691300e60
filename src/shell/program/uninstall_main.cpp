// The uninstaller's entry point and its framework start-up.

#include "platform/unique_handle.h"
#include "shell/app_icon.h"
#include "shell/command_line.h"
#include "shell/exit_codes.h"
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
    const ks::command_line_options& options = ks::program_command_line();
    if (!options.valid()) {
        return ks::refuse_command_line(options);
    }
    // The icon at the resource's own size; the dialogs make their own sizes from the resource.
    ks::unique_icon icon = ks::load_program_icon(0);
    // The provider is emptied before the icon goes, so nothing can hand out a destroyed icon.
    const auto forget_icon = ks::make_scope_exit([] { ks::set_app_icon_provider(nullptr); });
    try {
        ks::set_app_icon_provider([&icon] { return icon.get(); });
        return ks::uninstall_app::instance().run(options);
    } catch (...) {
        // Nothing is left to show. An interactive run ends as after a refused start; a silent one says
        // that the uninstall did not complete.
        return options.silent ? ks::exit_action_failed : 0;
    }
}
