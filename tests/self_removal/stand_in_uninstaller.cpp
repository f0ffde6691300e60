// Stands in for the uninstaller at its very end: hands itself off to the removal helper with the folder
// count of its first argument and exits. A second argument names an already written helper file to hand
// off to instead of the embedded one; a third, how many milliseconds a held event name is waited for.
// Exit code 0 when the helper confirmed, 3 when the launcher failed.
#include "self_removal/self_removal.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2) {
        return 2;
    }
    const int levels = std::stoi(arguments[1]);
    ks::hand_off_settings settings;
    if (count >= 4) {
        settings.event_give_up_ms = static_cast<DWORD>(std::stoul(arguments[3]));
    }
    const bool confirmed =
        count >= 3 ? ks::start_removal_helper(arguments[2], {}, levels, settings) : ks::launch_self_removal(levels);
    return confirmed ? 0 : 3;
}
