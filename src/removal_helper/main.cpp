// The removal helper: started by the uninstaller from a folder of its own (or, unelevated, from the
// temporary folder), it deletes the uninstaller once it has ended, then itself.
#include "platform/library_search.h"
#include "removal_helper/removal_helper.h"

#include <windows.h>

#include <ctype.h>
#include <locale.h>

#include <cstdlib>

namespace {

// The run time's classic locale and its character classification must be usable before anything else
// runs; the check builds the C run time's classic locale and asks it for two classifications it must
// give. (The C++ library's own locale would build every facet it has and grow this program tenfold.)
bool runtime_ready() noexcept
{
#ifdef KS_TEST_RUNTIME_UNREADY
    // Test builds that see the check fail, which no system here makes it do.
    return false;
#endif
    const _locale_t classic = ::_create_locale(LC_CTYPE, "C");
    if (classic == nullptr) {
        return false;
    }
    const bool classifies = _isspace_l(' ', classic) && !_isalpha_l('0', classic);
    ::_free_locale(classic);
    return classifies;
}

// Where the shell comes from: the system folder. Test builds name a folder without one, or take the
// folder from a variable to put a stand-in shell there.
bool shell_folder(wchar_t (&folder)[MAX_PATH])
{
#if defined(KS_TEST_SHELL_FOLDER)
    return ::lstrcpynW(folder, KS_TEST_SHELL_FOLDER, MAX_PATH) != nullptr;
#elif defined(KS_TEST_SHELL_FOLDER_VARIABLE)
    const DWORD length = ::GetEnvironmentVariableW(KS_TEST_SHELL_FOLDER_VARIABLE, folder, MAX_PATH);
    return length != 0 && length < MAX_PATH;
#else
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return length != 0 && length < MAX_PATH;
#endif
}

// Libraries loaded from here on come from the system folder only: this program lies in a temporary
// folder and runs with administrator rights, and a library beside it must never be loaded. Systems
// without SetDefaultDllDirectories (Vista and 7 without its update) at least lose the current folder.
void load_libraries_from_the_system_folder_only() noexcept
{
    if (!ks::restrict_library_search_to_system_folder()) {
        ::SetDllDirectoryW(L"");
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR command_line, int)
{
    load_libraries_from_the_system_folder_only();
    // The block comes first, as it says whether anybody can answer a box: reading it needs only the
    // system's calls, not the run time checked next.
    ks::hand_off_block block{};
    const bool block_read = ks::read_hand_off_block(command_line, block);
    const bool silent = block_read && (block.flags & ks::hand_off_silent) != 0;
    if (silent) {
        ks::turn_off_error_boxes();
    }
    if (!runtime_ready()) {
        if (!silent) {
            ::MessageBoxW(nullptr, L"Initialization Error", nullptr, MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
        }
        std::exit(-11);
    }
    wchar_t folder[MAX_PATH] = {};
    if (!shell_folder(folder)) {
        folder[0] = L'\0'; // no shell then: the fallback schedules the deletion for the next restart
    }
    return ks::run_removal_helper(block_read ? &block : nullptr, folder);
}
