/*
 * Runs an uninstaller and finds its windows, either as a direct child process or through a starter
 * that launches it under another locale. A direct child is owned from the start. Behind a starter
 * the process is unknown until wait_for_window finds a matching window and adopts the process that
 * owns it, or attach_by_path finds it by its image path. Exit waits and title searches depend on
 * that having happened.
 */
#include "support/uninstaller_run.h"

#include "product/resource_ids.h"
#include "support/window_search.h"
#include "support/wine_paths.h"

#include <tlhelp32.h>

namespace ks::test {

namespace {

// The arguments are joined on without a separator, so they must bring their own leading space.
// With a locale, env sets LC_ALL and starts Wine with the path in its Unix form.
std::wstring user_command(const std::wstring& path, const std::wstring& arguments, const wchar_t* unix_locale)
{
    if (unix_locale == nullptr) {
        return quoted(path) + arguments;
    }
    return L"\"Z:\\usr\\bin\\env\" LC_ALL=" + std::wstring(unix_locale) + L" /usr/lib/wine/wine64 " +
           quoted(unix_path(path)) + arguments;
}

} // namespace

uninstaller_run::uninstaller_run(const std::wstring& path, const std::wstring& arguments, const wchar_t* unix_locale)
    : uninstaller_run(program_start{user_command(path, arguments, unix_locale)}, unix_locale != nullptr)
{
}

uninstaller_run uninstaller_run::command_line(const std::wstring& command, const std::wstring& current_folder)
{
    program_start how{command};
    how.current_folder = current_folder;
    return uninstaller_run(how, false);
}

uninstaller_run uninstaller_run::as_windows_starts(const std::wstring& program, const std::wstring& command)
{
    program_start how{command};
    // With the program given apart, the command line need not name it in a form that can be
    // parsed.
    how.application = program;
    return uninstaller_run(how, false);
}

uninstaller_run::uninstaller_run(const program_start& how, bool by_window) : by_window_(by_window)
{
    started_program started{how};
    // Read before the object is released or moved away, and kept for both kinds of start.
    start_error_ = started.start_error();
    if (by_window_) {
        // The starter is not the uninstaller's own process; it ends by itself and is not waited for.
        started.release();
        return;
    }
    program_ = std::move(started);
}

HWND uninstaller_run::wait_for_window(const std::function<bool(HWND)>& accept, DWORD timeout_ms) const
{
    // Worked out once, before the search, since program_ changes below. After the first adoption
    // later calls look only at that process.
    const bool adopt = by_window_ && !program_;
    if (!adopt && !program_) {
        return nullptr;
    }
    // While the process is still unknown, 0 stands in place of its id and the window alone must
    // identify it, so accept has to be specific.
    const HWND found = ks::test::wait_for_dialog(adopt ? 0 : program_.id(), accept, timeout_ms, program_.process());
    if (found == nullptr) {
        return nullptr;
    }
    if (adopt) {
        DWORD process_id = 0;
        ::GetWindowThreadProcessId(found, &process_id);
        // The three rights serve started_program: SYNCHRONIZE for its waits, the query right for
        // the exit code and PROCESS_TERMINATE for end().
        program_.adopt(unique_handle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                                   FALSE, process_id)),
                       process_id);
    }
    // Let it finish its initialisation.
    ::Sleep(100);
    return found;
}

HWND uninstaller_run::wait_for_dialog(const std::wstring& title, DWORD timeout_ms) const
{
    // The title alone could match another window, so the dialog must also have the status line
    // control.
    return wait_for_window(
        [&](HWND w) { return window_text(w) == title && ::GetDlgItem(w, ks::status_line) != nullptr; }, timeout_ms);
}

HWND uninstaller_run::wait_for_box(const std::set<HWND>& seen, DWORD timeout_ms) const
{
    // Boxes in the set are passed over, so a caller that adds each box it has handled gets the
    // next one.
    return wait_for_window([&](HWND w) { return is_message_box(w) && seen.count(w) == 0; }, timeout_ms);
}

std::wstring uninstaller_run::shown_titles() const
{
    std::wstring titles;
    find_window(program_.id(), [&](HWND w) {
        if (is_dialog(w)) {
            titles += (titles.empty() ? L"" : L", ") + window_text(w);
        }
        // Accepting no window lets the search go on past each dialog, so the titles gather as in
        // "A, B".
        return false;
    });
    return titles;
}

std::optional<DWORD> uninstaller_run::wait_for_exit(DWORD timeout_ms) const
{
    return program_.wait_for_exit(timeout_ms);
}

bool uninstaller_run::attach_by_path(const std::wstring& program, DWORD timeout_ms)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    // The list is read at least once, even with a timeout of 0, and afresh each round to catch
    // processes started meanwhile.
    do {
        const unique_handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{};
        // Process32FirstW fails unless the size is set beforehand.
        entry.dwSize = sizeof entry;
        for (BOOL more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
             more = ::Process32NextW(snapshot.get(), &entry)) {
            unique_handle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                                FALSE, entry.th32ProcessID));
            wchar_t image[MAX_PATH] = {};
            DWORD size = MAX_PATH;
            // The paths are compared whole, ignoring case, so program must be a full path.
            // Processes that cannot be opened or queried are skipped.
            if (process && ::QueryFullProcessImageNameW(process.get(), 0, image, &size) &&
                ::CompareStringOrdinal(image, -1, program.c_str(), -1, TRUE) == CSTR_EQUAL) {
                program_.adopt(std::move(process), entry.th32ProcessID);
                return true;
            }
        }
        ::Sleep(50);
    } while (::GetTickCount64() < deadline);
    return false;
}

bool uninstaller_run::showed_a_window(DWORD timeout_ms, HANDLE until) const
{
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    // The process comes first, so that without an until handle a count of 1 leaves the null entry
    // out.
    const HANDLE ends[] = {program_.process(), until};
    do {
        // Looks about every 10 ms; the wait doubles as the pause and breaks off as soon as the
        // process ends or until is signalled.
        if (find_window(program_.id(), [](HWND) { return true; }) != nullptr) {
            return true;
        }
    } while (::WaitForMultipleObjects(until == nullptr ? 1 : 2, ends, FALSE, 10) == WAIT_TIMEOUT &&
             ::GetTickCount64() < deadline);
    // A window shown just before the end still counts.
    return find_window(program_.id(), [](HWND) { return true; }) != nullptr;
}

} // namespace ks::test
