#pragma once

#include "support/started_program.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace ks::test {

// The uninstaller started as a user starts it (from its path, with arguments, and when given as a user
// of another language), or as a package manager starts a whole command line; ended at the end if it still
// runs. Every wait is bounded.
class uninstaller_run {
public:
    // With a Unix locale the program is started the way a user of that locale starts it, from the Unix
    // side with that locale in its environment: Wine decides the user's Windows language from it when
    // the process starts, and a Windows parent cannot pass it on. Its process is then taken from its first
    // dialog, or found by its path.
    uninstaller_run(const std::wstring& path, const std::wstring& arguments = {}, const wchar_t* unix_locale = nullptr);
    // A whole command line, as a package manager starts what QuietUninstallString holds, in the current
    // folder given (empty: this process's), as a script that changed into a folder first starts it.
    static uninstaller_run command_line(const std::wstring& command, const std::wstring& current_folder = {});
    // A command line exactly as Windows passes it when it starts a stored UninstallString: the program's
    // path given as the application, so that the line reaches the program unchanged (an unquoted path
    // with spaces included).
    static uninstaller_run as_windows_starts(const std::wstring& program, const std::wstring& command);

    uninstaller_run(uninstaller_run&&) = default;
    uninstaller_run(const uninstaller_run&) = delete;
    uninstaller_run& operator=(const uninstaller_run&) = delete;

    // Why the start failed; 0 when it did not.
    DWORD start_error() const noexcept { return start_error_; }
    DWORD id() const noexcept { return program_.id(); }

    // A visible dialog of the process that accept takes; null when none came within the time or the
    // process ended first.
    HWND wait_for_window(const std::function<bool(HWND)>& accept, DWORD timeout_ms) const;
    // The uninstall dialog with that title.
    HWND wait_for_dialog(const std::wstring& title, DWORD timeout_ms = 20000) const;
    // A message box not among those seen.
    HWND wait_for_box(const std::set<HWND>& seen = {}, DWORD timeout_ms = 20000) const;
    // The titles of the dialogs the process shows now, for a failure message.
    std::wstring shown_titles() const;

    // The exit code once the process has ended within the time; nothing when it has not.
    std::optional<DWORD> wait_for_exit(DWORD timeout_ms = 20000) const;

    // Ends the process at once, as a deployment tool's time limit, Task Manager or a power cut ends it, and
    // waits for it (5 s at most).
    void end() { program_.end(); }

    // For a program started from the Unix side that shows no window: its process found by its path.
    bool attach_by_path(const std::wstring& program, DWORD timeout_ms);
    // Whether the process showed a visible window of its own before it ended (watched until then, until
    // the event `until` is set when one is given, or until the time is up).
    bool showed_a_window(DWORD timeout_ms, HANDLE until = nullptr) const;

private:
    uninstaller_run(const program_start& how, bool by_window);

    mutable started_program program_;
    bool by_window_ = false;
    DWORD start_error_ = 0;
};

} // namespace ks::test
