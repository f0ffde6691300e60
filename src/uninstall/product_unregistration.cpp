#include "uninstall/product_unregistration.h"

#include "platform/shell_functions.h"
#include "platform/program_path.h"
#include "platform/single_instance_mutex.h"
#include "platform/unique_handle.h"

#include <windows.h>
#include <shlobj.h>

namespace ks {

namespace {

// While the shell rereads its associations the user sees the wait cursor.
void notify_associations_changed(details::association_notifier notify, UINT flush)
{
    const HCURSOR wait_cursor = ::LoadCursorW(nullptr, IDC_WAIT);
    const HCURSOR previous = wait_cursor ? ::SetCursor(wait_cursor) : nullptr;
    notify(flush);
    if (wait_cursor) {
        ::SetCursor(previous);
    }
}

// Waits for the product's executable to end, at most bound_ms (INFINITE: however long); false when the
// bound ran out first. Meanwhile messages sent to this thread's windows are handled, and nothing else:
// the product may send a message to every top-level window while it unregisters (changes to file
// associations do), and would otherwise wait on us as we wait on it. Posted messages and input stay
// queued, so the dialog stays as it is until the uninstall ends.
bool wait_handling_sent_messages(HANDLE process, DWORD bound_ms)
{
    const ULONGLONG begun = ::GetTickCount64();
    for (;;) {
        DWORD left = INFINITE;
        if (bound_ms != INFINITE) {
            const ULONGLONG waited = ::GetTickCount64() - begun;
            left = waited >= bound_ms ? 0 : static_cast<DWORD>(bound_ms - waited);
        }
        const DWORD wait = ::MsgWaitForMultipleObjectsEx(1, &process, left, QS_SENDMESSAGE, 0);
        if (wait == WAIT_TIMEOUT) {
            return false;
        }
        if (wait != WAIT_OBJECT_0 + 1) {
            return true;
        }
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

std::wstring product_folder(const std::wstring& executable_path)
{
    std::wstring folder = folder_part(executable_path);
    // "C:" alone would name the current folder of that drive.
    if (folder.size() == 2 && folder[1] == L':') {
        folder += L'\\';
    }
    return folder;
}

std::wstring unregistration_command_line(const std::wstring& executable_path, bool keep_private_parameters)
{
    std::wstring command = L"\"" + executable_path + L"\"";
    command += keep_private_parameters ? L" /UnregFileType /Background" : L" /unregister /Background";
    return command;
}

unregistration_outcome unregister_product(single_instance_mutex& lock, const std::wstring& executable_path,
                                          bool keep_private_parameters, DWORD bound_ms)
{
    return details::unregister_product(lock, executable_path, keep_private_parameters, bound_ms, &::CreateProcessW,
                                       &shell_notify_associations_changed);
}

unregistration_outcome details::unregister_product(single_instance_mutex& lock, const std::wstring& executable_path,
                                                   bool keep_private_parameters, DWORD bound_ms, process_starter start,
                                                   association_notifier notify)
{
    unregistration_outcome outcome;
    outcome.bound_ms = bound_ms;
    if (executable_path.empty()) {
        return outcome;
    }
    outcome.command_line = unregistration_command_line(executable_path, keep_private_parameters);
    // CreateProcessW may write into the command line it is given.
    std::wstring command = outcome.command_line;

    // The product's executable may take the application lock while it runs.
    lock.give_up();

    STARTUPINFOW startup{};
    static_assert(sizeof(STARTUPINFOW) == 68 || sizeof(void*) != 4, "STARTUPINFOW is 68 bytes in 32-bit code");
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNOACTIVATE;
    // The product runs in its own folder, not in the caller's, which may be a folder of the user where
    // anything can be planted for it to find.
    const std::wstring folder = product_folder(executable_path);
    PROCESS_INFORMATION started{};
    if (!start(nullptr, command.data(), nullptr, nullptr, FALSE, HIGH_PRIORITY_CLASS, nullptr,
               folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        outcome.error = ::GetLastError();
        lock.try_acquire();
        return outcome;
    }
    outcome.started = true;
    const unique_handle process(started.hProcess);
    const unique_handle thread(started.hThread);

    if (!wait_handling_sent_messages(process.get(), bound_ms)) {
        // Left running, and the lock with it: the product's executable may hold it, and may still be
        // undoing what it registered.
        outcome.timed_out = true;
        return outcome;
    }
    DWORD exit_code = 0;
    if (!::GetExitCodeProcess(process.get(), &exit_code)) {
        exit_code = 0;
    }
    lock.try_acquire();
    if (exit_code == associations_changed_exit_code) {
        // A bounded run must not wait on a listener that hangs.
        notify_associations_changed(notify, bound_ms == INFINITE ? SHCNF_FLUSH : SHCNF_FLUSHNOWAIT);
    }
    outcome.exit_code = exit_code;
    return outcome;
}

} // namespace ks
