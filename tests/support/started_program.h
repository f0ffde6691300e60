#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {

// How to start a program: its whole command line (the program's quoted path first), changes to this
// process's environment for it alone, and its current folder (empty: this process's).
struct program_start {
    program_start() = default;
    explicit program_start(std::wstring command) : command_line(std::move(command)) {}

    std::wstring command_line;
    // The program's path given apart from the command line (empty: none, the line names it). Given, the
    // line reaches the program exactly as written, as Windows passes it; without it Wine puts quotes
    // around an unquoted program path that holds a space.
    std::wstring application;
    // The window station and desktop ("station\\desktop") the program starts in; empty: this process's.
    std::wstring desktop;
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    std::wstring current_folder;
    bool inherit_handles = false;
    // An inheritable file handle that takes the program's standard output and error, for a console
    // program started without a console of its own; null: the program's own.
    HANDLE output = nullptr;
};

// "path" with its quotes, as a command line starts with it.
std::wstring quoted(const std::wstring& path);

// The environment block of this process with the changes made (a variable set again replaces its
// value), in the form CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT.
std::wstring environment_block(const std::vector<std::pair<std::wstring, std::wstring>>& changes);

// A variable of this process's environment; empty when it is not set.
std::wstring environment_variable(const wchar_t* name);

// A program this process started, or found and adopted as its own: ended (and waited for 5 s) when the
// object ends if it still runs. Nothing else is ever ended.
class started_program {
public:
    started_program() = default;
    // Starts the program; an empty object with start_error() set when it could not be started.
    explicit started_program(const program_start& how);
    ~started_program();
    started_program(started_program&& other) noexcept = default;
    started_program& operator=(started_program&& other) noexcept;
    started_program(const started_program&) = delete;
    started_program& operator=(const started_program&) = delete;

    explicit operator bool() const noexcept { return static_cast<bool>(process_); }
    HANDLE process() const noexcept { return process_.get(); }
    DWORD id() const noexcept { return id_; }
    // The program's first thread; 0 for an adopted process.
    DWORD thread_id() const noexcept { return thread_id_; }
    DWORD start_error() const noexcept { return start_error_; }

    // Takes a process found by other means (a program started through a launcher) as this one.
    void adopt(unique_handle process, DWORD id);
    // Gives up the ownership: the process is no longer ended with the object.
    unique_handle release() noexcept;

    bool running() const;
    // The exit code once the process has ended within the time; nothing when it has not.
    std::optional<DWORD> wait_for_exit(DWORD timeout_ms) const;
    // Ends the process if it still runs and waits for it (5 s at most).
    void end();

private:
    unique_handle process_;
    DWORD id_ = 0;
    DWORD thread_id_ = 0;
    DWORD start_error_ = 0;
};

} // namespace ks::test
