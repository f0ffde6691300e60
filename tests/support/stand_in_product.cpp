// The stand-in for the product's executable (see stand_in_product.h).

#include "support/stand_in_product.h"

#include "platform/unique_handle.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

using ks::unique_file;
using ks::unique_handle;
using namespace ks::test;

// Bounds the wait for the holder's answer, while hold_timeout_ms bounds how long the holder keeps
// the mutex.
constexpr DWORD hand_over_timeout_ms = 10000;
constexpr DWORD hold_timeout_ms = 30000;
constexpr wchar_t held_suffix[] = L".held";

// A value of 1024 characters or more does not fit; the call then returns the size it needs, and
// the result is empty, just as for an unset variable.
std::wstring environment(const wchar_t* name)
{
    wchar_t buffer[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 1024);
    if (length == 0 || length >= 1024) {
        return {};
    }
    return std::wstring(buffer, length);
}

std::wstring own_path()
{
    wchar_t buffer[MAX_PATH] = {};
    // A path that does not fit returns MAX_PATH, the full buffer size, and is given up as empty
    // rather than used cut short.
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::wstring(buffer, length < MAX_PATH ? length : 0);
}

// The copy started in "hold" mode: takes the mutex, says so, and keeps it until released.
int hold(const std::wstring& lock_name)
{
    // Ownership is not asked for at creation, since that request is ignored when the mutex already
    // exists. The zero wait takes it in both cases, and an abandoned mutex counts as taken too.
    const unique_handle mutex(::CreateMutexW(nullptr, FALSE, lock_name.c_str()));
    const DWORD wait = ::WaitForSingleObject(mutex.get(), 0);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        return 1;
    }
    // CreateEventW opens the event if it already exists, so the holder and the releasing side may
    // come in either order. Manual reset keeps it set once signalled.
    const unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, (lock_name + stand_in_release_suffix).c_str()));
    const unique_handle held(::CreateEventW(nullptr, TRUE, FALSE, (lock_name + held_suffix).c_str()));
    ::SetEvent(held.get());
    ::WaitForSingleObject(release.get(), hold_timeout_ms);
    ::ReleaseMutex(mutex.get());
    return 0;
}

// Starts the holder and tells whether it took the mutex.
bool hand_over(const std::wstring& lock_name)
{
    // Created before the copy starts, so that this handle keeps the event and its signal alive
    // even if the holder ends quickly.
    const unique_handle held(::CreateEventW(nullptr, TRUE, FALSE, (lock_name + held_suffix).c_str()));
    std::wstring command = L"\"" + own_path() + L"\" /hold";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return false;
    }
    const unique_handle process(started.hProcess);
    const unique_handle thread(started.hThread);
    // The order decides the answer: only the held event, at index 0, gives WAIT_OBJECT_0. A holder
    // that exits first because the mutex is busy gives WAIT_OBJECT_0 + 1, and a timeout is
    // neither.
    const HANDLE either[] = {held.get(), process.get()};
    return ::WaitForMultipleObjects(2, either, FALSE, hand_over_timeout_ms) == WAIT_OBJECT_0;
}

void write_record(const std::wstring& path, const std::wstring& text)
{
    // CREATE_ALWAYS empties an existing file, so the second write in main replaces the first
    // record instead of adding to it.
    const unique_file file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) {
        return;
    }
    DWORD written = 0;
    ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
}

} // namespace

int main()
{
    const std::wstring lock_name = environment(stand_in_lock_variable);
    const std::wstring command = ::GetCommandLineW();
    // Looks for the six characters that hand_over puts at the end of the command line. It must
    // come before the record is written, because the copy inherits the same environment and would
    // overwrite its parent's record.
    if (command.size() >= 6 && command.compare(command.size() - 6, 6, L" /hold") == 0) {
        return hold(lock_name);
    }

    std::wstring lock = L"none";
    // Declared outside the branches so that the handle stays open through the waits further down.
    unique_handle mutex;
    if (!lock_name.empty()) {
        // Any mode other than "hold", an unset one included, takes the mutex in this process.
        if (environment(stand_in_lock_mode_variable) == L"hold") {
            lock = hand_over(lock_name) ? L"taken" : L"busy";
        } else {
            mutex.reset(::CreateMutexW(nullptr, FALSE, lock_name.c_str()));
            const DWORD wait = ::WaitForSingleObject(mutex.get(), 0);
            lock = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED ? L"taken" : L"busy";
        }
    }

    STARTUPINFOW startup{};
    ::GetStartupInfoW(&startup);
    wchar_t folder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, folder);

    std::wstring record;
    record += L"command=" + command + L"\n";
    record += L"priority=" + std::to_wstring(::GetPriorityClass(::GetCurrentProcess())) + L"\n";
    record += L"show_flags=" + std::to_wstring(startup.dwFlags) + L"\n";
    // This number has a meaning only when the flags above include STARTF_USESHOWWINDOW.
    record += L"show_window=" + std::to_wstring(startup.wShowWindow) + L"\n";
    record += L"folder=" + std::wstring(folder) + L"\n";
    record += L"lock=" + lock + L"\n";
    record += L"process_id=" + std::to_wstring(::GetCurrentProcessId()) + L"\n";
    const std::wstring record_path = environment(stand_in_record_variable);
    if (!record_path.empty()) {
        // Written before the waits, so that a test can read it while this process still runs; it
        // is written again at the end with the lines added since.
        write_record(record_path, record);
    }

    const std::wstring wait_name = environment(stand_in_wait_variable);
    if (!wait_name.empty()) {
        // Both events exist before "started" is signalled, so a test that reacts to the signal at
        // once finds this one to set.
        const unique_handle go(::CreateEventW(nullptr, TRUE, FALSE, wait_name.c_str()));
        const unique_handle started(
            ::CreateEventW(nullptr, TRUE, FALSE, (wait_name + stand_in_started_suffix).c_str()));
        const std::wstring wait_ms = environment(stand_in_wait_ms_variable);
        // Text that is not a number converts to 0, which makes the wait below return at once.
        const DWORD bound = wait_ms.empty() ? hold_timeout_ms : std::wcstoul(wait_ms.c_str(), nullptr, 10);
        ::SetEvent(started.get());
        if (::WaitForSingleObject(go.get(), bound) == WAIT_OBJECT_0) {
            record += L"released=yes\n";
        }
    }
    if (environment(stand_in_broadcast_variable) == L"1") {
        ::SendMessageW(HWND_BROADCAST, ::RegisterWindowMessageW(L"ks-stand-in-broadcast"), 0, 0);
        record += L"broadcast=done\n";
    }
    if (!record_path.empty()) {
        write_record(record_path, record);
    }

    // The mutex, when taken in "exit" mode, is still held here: the process ends owning it.
    const std::wstring exit_code = environment(stand_in_exit_code_variable);
    // A negative code wraps when made unsigned: "-1" ends the process with 4294967295.
    const int code = exit_code.empty() ? 0 : static_cast<int>(std::wcstol(exit_code.c_str(), nullptr, 10));
    ::ExitProcess(static_cast<UINT>(code));
}
