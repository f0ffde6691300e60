#pragma once

#include <windows.h>

#include <string>

namespace ks {

class single_instance_mutex;

// The exit code by which the product's executable says that it changed file associations.
constexpr unsigned long associations_changed_exit_code = 0xFFFFFFF6; // -10

// What the unregistration started and how that ended.
struct unregistration_outcome {
    std::wstring command_line; // empty when there was no executable path: nothing was started
    bool started = false;
    DWORD exit_code = 0; // the executable's, when started
    DWORD error = 0;     // the start's Windows error, when not started
};

// Runs the product's executable with " /UnregFileType /Background" when private parameters are kept,
// " /unregister /Background" otherwise, in its own folder (product_folder), and waits for it to end,
// however long it takes. The
// application lock is given up while it runs and taken back, without waiting, afterwards (lock.owned()
// tells whether that worked). Exit code -10 makes the shell reload file associations. An empty path
// does nothing; a path that cannot be started only takes the lock back.
unregistration_outcome unregister_product(single_instance_mutex& lock, const std::wstring& executable_path,
                                          bool keep_private_parameters);

// The folder the product's executable is started in: its own (the folder part of its path, with the
// separator kept after a drive). Empty for a path without a folder.
std::wstring product_folder(const std::wstring& executable_path);

// The command line that unregister_product starts.
std::wstring unregistration_command_line(const std::wstring& executable_path, bool keep_private_parameters);

namespace details {

// The same with the process start passed in: Wine ignores the priority class given at creation, so a
// test checks what is asked for by passing a function that records it and starts the process.
using process_starter = BOOL(WINAPI*)(LPCWSTR application, LPWSTR command_line, LPSECURITY_ATTRIBUTES process,
                                      LPSECURITY_ATTRIBUTES thread, BOOL inherit_handles, DWORD flags,
                                      LPVOID environment, LPCWSTR current_folder, LPSTARTUPINFOW startup,
                                      LPPROCESS_INFORMATION started);
unregistration_outcome unregister_product(single_instance_mutex& lock, const std::wstring& executable_path,
                                          bool keep_private_parameters, process_starter start);

} // namespace details

} // namespace ks
