// Runs the uninstaller's framework start-up, then loads ks_planted.dll, which lies beside this program,
// by its bare name as any later load in the uninstaller would. Exits 0 when the start-up kept that load
// out of the program's folder, 1 when the library was found there.

#include "shell/framework_startup.h"

#include <windows.h>

int wmain()
{
    ks::run_framework_startup(false);
    return ::LoadLibraryW(L"ks_planted.dll") != nullptr ? 1 : 0;
}
