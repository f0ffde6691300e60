#pragma once

#include <windows.h>

#include <string>

namespace ks {

class single_instance_mutex;

// The exit code by which the product's executable says that it changed file associations.
constexpr unsigned long associations_changed_exit_code = 0xFFFFFFF6; // -10

// How long a silent run waits for the product's executable to unregister. A real unregistration
// (file types, shell extensions, its own settings) ends within seconds even on a slow, busy machine;
// one still running after two minutes waits for something that will not come, such as an answer to a
// box in a session nobody sees. The bound also leaves the deployment tools' own limits (45 minutes by
// default or more) far ahead, so that the run ends with its own code and record rather than being
// ended by the tool.
constexpr DWORD silent_unregistration_bound_ms = 2 * 60 * 1000;

// What the unregistration started and how that ended.
struct unregistration_outcome {
    std::wstring command_line; // empty when there was no executable path: nothing was started
    bool started = false;
    bool timed_out = false;    // still running when the bound ran out; it was left running
    DWORD bound_ms = INFINITE; // how long it was waited for at most
    DWORD exit_code = 0;       // the executable's, when started and ended
    DWORD error = 0;           // the start's Windows error, when not started
};

// Runs the product's executable with " /UnregFileType /Background" when private parameters are kept,
// " /unregister /Background" otherwise, in its own folder (product_folder), and waits for it to end,
// at most bound_ms (INFINITE: however long it takes). The application lock is given up while it runs
// and taken back, without waiting, once it has ended (lock.owned() tells whether that worked). Exit
// code -10 makes the shell reload file associations: with a bound, without waiting for the shell's
// listeners (SHCNF_FLUSHNOWAIT), as one that hangs would hold the run for ever; without one, once every
// listener has it (SHCNF_FLUSH). An empty path does nothing; a path that cannot be started only takes
// the lock back.
// An executable still running when the bound runs out is left running and the outcome says timed_out:
// ended halfway it could leave its registrations half undone. The lock then stays given up, as it may
// hold it.
unregistration_outcome unregister_product(single_instance_mutex& lock, const std::wstring& executable_path,
                                          bool keep_private_parameters, DWORD bound_ms = INFINITE);

// The folder the product's executable is started in: its own (the folder part of its path, with the
// separator kept after a drive). Empty for a path without a folder.
std::wstring product_folder(const std::wstring& executable_path);

// The command line that unregister_product starts.
std::wstring unregistration_command_line(const std::wstring& executable_path, bool keep_private_parameters);

namespace details {

// The same with the process start and the shell's notification passed in: Wine ignores the priority
// class given at creation, and delivers a notification to its listeners in the same way whatever flush
// flag it is given, so a test checks what is asked for by passing functions that record it and then
// make the call.
using process_starter = BOOL(WINAPI*)(LPCWSTR application, LPWSTR command_line, LPSECURITY_ATTRIBUTES process,
                                      LPSECURITY_ATTRIBUTES thread, BOOL inherit_handles, DWORD flags,
                                      LPVOID environment, LPCWSTR current_folder, LPSTARTUPINFOW startup,
                                      LPPROCESS_INFORMATION started);
using association_notifier = void (*)(UINT flush);
unregistration_outcome unregister_product(single_instance_mutex& lock, const std::wstring& executable_path,
                                          bool keep_private_parameters, DWORD bound_ms, process_starter start,
                                          association_notifier notify);

} // namespace details

} // namespace ks
