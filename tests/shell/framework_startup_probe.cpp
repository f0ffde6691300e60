// Runs the uninstaller's framework start-up and exits 0 when it returns. Built with the uninstaller's
// resources (and so its manifest) and without them.

#include "product/running_instances.h"
#include "shell/command_line.h"
#include "shell/framework_startup.h"

#include <windows.h>

int wmain()
{
    // As the uninstaller does: /S on the command line keeps the start-up silent.
    ks::run_framework_startup(ks::program_command_line().silent);
    // 100 + the count of running instances (the start-up registered this process), + 10 when the crash
    // box is off (a silent start-up turns it off).
    const int crash_box_off = (::GetErrorMode() & SEM_NOGPFAULTERRORBOX) != 0 ? 10 : 0;
    return 100 + static_cast<int>(ks::count_instances()) + crash_box_off;
}
