// Stands in for the uninstaller at its very end: hands itself off to the removal helper with the folder
// count of its first argument and exits. A second argument names an already written helper file to hand
// off to instead of the embedded one; a third, "silent", makes the hand-off a silent run's; a fourth,
// "own-folder", tells the helper that the folder holding it is its own.
// Exit code 0 when the helper confirmed, 3 when the launcher failed.
#include "platform/path_identity.h"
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
    const bool silent = count >= 4 && std::wstring(arguments[3]) == L"silent";
    if (count < 3) {
        return ks::launch_self_removal(levels, silent) ? 0 : 3;
    }
    ks::unpacked_helper helper;
    helper.path = arguments[2];
    if (count >= 5 && std::wstring(arguments[4]) == L"own-folder") {
        helper.folder = helper.path.substr(0, helper.path.find_last_of(L'\\'));
    }
    return ks::start_removal_helper(helper, levels, silent) ? 0 : 3;
}
