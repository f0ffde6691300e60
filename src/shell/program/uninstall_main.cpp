// The uninstaller's entry point and its framework start-up.

#include "localisation/language.h"
#include "platform/unique_handle.h"
#include "shell/app_icon.h"
#include "shell/framework_startup.h"
#include "shell/uninstall_app.h"
#include "shell/uninstall_dialog.h"

#include <windows.h>

namespace {

constexpr WORD program_icon_id = 128;

// Runs before wWinMain, from this program's static initialisation; a failure ends the process there.
const bool framework_started = [] {
    ks::run_framework_startup();
    return true;
}();

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    ks::unique_icon icon(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(program_icon_id),
                                                         IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR)));
    // The provider is emptied before the icon goes, so nothing can hand out a destroyed icon.
    const auto forget_icon = ks::make_scope_exit([] { ks::set_app_icon_provider(nullptr); });
    try {
        ks::set_app_icon_provider([&icon] { return icon.get(); });
        ks::uninstall_app& app = ks::uninstall_app::instance();
        if (app.initialise()) {
            const INT_PTR result = ::DialogBoxParamW(ks::resource_module(), MAKEINTRESOURCEW(ks::uninstall_dialog_id),
                                                     nullptr, &ks::uninstall_dialog_proc, 0);
            if (result == IDOK) {
                app.remove_self();
            }
        }
    } catch (...) {
        // Nothing is left to show; the process ends as after a refused start.
    }
    return 0;
}
