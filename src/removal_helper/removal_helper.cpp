#include "removal_helper/removal_helper.h"

#include "platform/path_identity.h"
#include "platform/place_removal.h"
#include "platform/unique_handle.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstring>
#include <cwchar>

namespace ks {

namespace {

// The shipped 32-bit programs pass a start-up record of 68 bytes, as its size member says.
static_assert(sizeof(void*) != 4 || sizeof(STARTUPINFOW) == 68, "STARTUPINFOW of the 32-bit build");

constexpr DWORD retry_pause_ms = 100;
constexpr int file_retries = 100;
constexpr int folder_attempts = 10;

bool append(wchar_t* buffer, std::size_t capacity, std::size_t& length, const wchar_t* text)
{
    const std::size_t add = std::wcslen(text);
    if (length + add + 1 > capacity) {
        return false;
    }
    std::wmemcpy(buffer + length, text, add + 1);
    length += add;
    return true;
}

// The handle value the launcher writes as the whole command line: decimal digits, blanks around them.
bool parse_handle_value(const wchar_t* text, ULONG& value) noexcept
{
    while (*text == L' ' || *text == L'\t') {
        ++text;
    }
    unsigned long long parsed = 0;
    const wchar_t* digits = text;
    while (*text >= L'0' && *text <= L'9') {
        parsed = parsed * 10 + static_cast<unsigned>(*text - L'0');
        if (parsed > 0xFFFFFFFFull) {
            return false;
        }
        ++text;
    }
    while (*text == L' ' || *text == L'\t') {
        ++text;
    }
    if (text == digits || *text != L'\0' || parsed == 0) {
        return false;
    }
    value = static_cast<ULONG>(parsed);
    return true;
}

} // namespace

bool read_hand_off_block(const wchar_t* command_line, hand_off_block& block) noexcept
{
    ULONG value = 0;
    if (command_line == nullptr || !parse_handle_value(command_line, value)) {
        return false;
    }
    // Views are whole pages, so the block can always be read from one. A value that names no mapping may
    // still name some other handle of this process, which is then left alone.
    const HANDLE inherited = ULongToHandle(value);
    unique_view view(::MapViewOfFile(inherited, FILE_MAP_READ, 0, 0, 0));
    if (!view) {
        return false;
    }
    const unique_handle mapping(inherited);
    std::memcpy(&block, view.get(), sizeof(block));
    return true;
}

void turn_off_error_boxes() noexcept
{
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

void wait_then_delete(hand_off_block& block)
{
    {
        unique_handle uninstaller(LongToHandle(block.uninstaller_process));
        ::WaitForSingleObject(uninstaller.get(), INFINITE);
    }
    wchar_t* path = block.uninstaller_path;
    path[MAX_PATH - 1] = L'\0';

    // Through one handle per attempt, and only where the path still leads to the place it names: the
    // folders above may be open to programs of the user, and this process has administrator rights. A
    // path that leads elsewhere will not come back, so it is not tried again.
    for (int retry = 0;; ++retry) {
        const DWORD error = delete_file_in_place(path);
        if (error == ERROR_SUCCESS || error == path_differs_error || retry == file_retries) {
            break;
        }
        ::Sleep(retry_pause_ms);
    }

    // A negative count never reaches zero: the climb then ends only at a folder that cannot go.
    while (block.folder_levels != 0) {
        ::PathRemoveFileSpecW(path);
        bool removed = false;
        for (int attempt = 1;; ++attempt) {
            const DWORD error = remove_folder_in_place(path);
            if (error == ERROR_SUCCESS) {
                removed = true;
                break;
            }
            if (error == path_differs_error || attempt == folder_attempts) {
                break;
            }
            ::Sleep(retry_pause_ms);
        }
        if (!removed) {
            return;
        }
        --block.folder_levels;
    }
}

bool build_shell_command(const wchar_t* interpreter, const wchar_t* own_path, const wchar_t* own_folder,
                         wchar_t (&command)[shell_command_capacity]) noexcept
{
    // The interpreter expands "%name%" even inside quotes, "!name!" when delayed expansion is on, and
    // reads a quote as the end of the name: no path holding such a character is given to it.
    const auto plain = [](const wchar_t* path) {
        return path != nullptr && path[0] != L'\0' && std::wcspbrk(path, L"%!^\"&") == nullptr;
    };
    if (!plain(interpreter) || !plain(own_path) || (own_folder != nullptr && !plain(own_folder))) {
        return false;
    }
    std::size_t used = 0;
    const bool built = append(command, shell_command_capacity, used, L"\"") &&
                       append(command, shell_command_capacity, used, interpreter) &&
                       append(command, shell_command_capacity, used, L"\" /D /c del \"") &&
                       append(command, shell_command_capacity, used, own_path) &&
                       append(command, shell_command_capacity, used, L"\" > nul");
    if (!built || own_folder == nullptr) {
        return built;
    }
    // rd removes only an empty folder: when the file could not be deleted, the folder stays with it.
    return append(command, shell_command_capacity, used, L" & rd \"") &&
           append(command, shell_command_capacity, used, own_folder) &&
           append(command, shell_command_capacity, used, L"\"");
}

bool delete_self_by_shell(const wchar_t* shell_folder, bool own_folder)
{
    wchar_t working_folder[MAX_PATH];
    const UINT working_length = ::GetSystemDirectoryW(working_folder, MAX_PATH);
    if (working_length == 0 || working_length >= MAX_PATH) {
        return false;
    }
    wchar_t own_path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, own_path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    length = ::GetShortPathNameW(own_path, own_path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }

    // The interpreter comes from the given folder, never from the environment: this process runs with
    // the uninstaller's administrator rights. Without a folder, "\cmd.exe" would name whatever lies at
    // the root of the current drive.
    if (shell_folder == nullptr || shell_folder[0] == L'\0') {
        return false;
    }
    wchar_t command[shell_command_capacity];
    std::size_t used = 0;
    if (!append(command, MAX_PATH, used, shell_folder) || !append(command, MAX_PATH, used, L"\\cmd.exe")) {
        return false;
    }
    length = ::GetShortPathNameW(command, command, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    wchar_t interpreter[MAX_PATH];
    std::wmemcpy(interpreter, command, length + 1);
    wchar_t folder[MAX_PATH];
    std::wmemcpy(folder, own_path, MAX_PATH);
    if (own_folder && !::PathRemoveFileSpecW(folder)) {
        return false;
    }
    if (!build_shell_command(interpreter, own_path, own_folder ? folder : nullptr, command)) {
        return false;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;

    // This process runs at the top and ends right after resuming the shell, which runs idle without
    // boosts: its delete comes after this program's file is no longer in use. The shell works in the
    // system folder, as this program does, never in a folder of the user.
    ::SetPriorityClass(::GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);

    PROCESS_INFORMATION shell{};
    if (!::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE,
                          CREATE_SUSPENDED | DETACHED_PROCESS | IDLE_PRIORITY_CLASS, nullptr, working_folder, &startup,
                          &shell)) {
        ::SetPriorityClass(::GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_NORMAL);
        return false;
    }
    unique_handle shell_process(shell.hProcess);
    unique_handle shell_thread(shell.hThread);
    ::SetProcessPriorityBoost(shell_process.get(), TRUE);
    ::SetThreadPriorityBoost(shell_thread.get(), TRUE);
    shell_process.reset();
    ::ResumeThread(shell_thread.get());
    shell_thread.reset();
    ::ExitProcess(0);
}

int run_removal_helper(hand_off_block* block, const wchar_t* shell_folder)
{
    const bool own_folder = block != nullptr && (block->flags & hand_off_own_folder) != 0;
    if (block != nullptr) {
        // The uninstaller ends only after this, and only then can the wait below end.
        {
            const unique_handle event(LongToHandle(block->confirmation_event));
            ::SetEvent(event.get());
        }
        wait_then_delete(*block);
    }
    if (!delete_self_by_shell(shell_folder, own_folder)) {
        wchar_t own_path[MAX_PATH];
        const DWORD length = ::GetModuleFileNameW(nullptr, own_path, MAX_PATH);
        if (length != 0 && length < MAX_PATH) {
            ::MoveFileExW(own_path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            // Marked after the file, so that it goes after it, when it is empty.
            if (own_folder && ::PathRemoveFileSpecW(own_path)) {
                ::MoveFileExW(own_path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            }
        }
    }
    return 0;
}

} // namespace ks
