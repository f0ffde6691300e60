// Runs the uninstaller's framework start-up, then loads ks_planted.dll, which lies beside this program,
// by its bare name as any later load in the uninstaller would. Exits 0 when the start-up kept that load
// out of the program's folder, 1 when the library was found there, 2 when the start-up left the current
// folder anywhere but in the system folder.

#include "shell/framework_startup.h"

#include <windows.h>

int wmain()
{
    ks::run_framework_startup(false);
    wchar_t current[MAX_PATH] = {};
    wchar_t system[MAX_PATH] = {};
    const DWORD current_length = ::GetCurrentDirectoryW(MAX_PATH, current);
    const UINT system_length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (current_length == 0 || system_length == 0 ||
        ::CompareStringOrdinal(current, -1, system, -1, TRUE) != CSTR_EQUAL) {
        return 2;
    }
    return ::LoadLibraryW(L"ks_planted.dll") != nullptr ? 1 : 0;
}
