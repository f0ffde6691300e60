#pragma once

#include "platform/place_trust.h"
#include "platform/single_instance_mutex.h"
#include "shell/command_line.h"
#include "shell/exit_codes.h"
#include "shell/run_record.h"
#include "shell/startup_checks.h"
#include "uninstall/held_files.h"
#include "uninstall/uninstall_log.h"

#include <optional>
#include <string>
#include <vector>

namespace ks {

// The application object: the start-up state of the one uninstall this process runs. Created on first
// use, destroyed at process exit (which gives the application lock back).
class uninstall_app {
public:
    static uninstall_app& instance();
    uninstall_app(const uninstall_app&) = delete;
    uninstall_app& operator=(const uninstall_app&) = delete;

    // The whole run for a valid command line: the start-up; then the uninstall dialog, or with /S the
    // uninstall at once; then, after an uninstall, the hand-off to the removal helper. Returns the
    // exit code, known before the hand-off and written last into the record.
    int run(const command_line_options& given);

    // The start-up checks (silent: without boxes or waiting), then the uninstall log found and read.
    startup_verdict initialise(bool silent);

    // The product unregistered, the uninstall log file deleted and the entries removed. True when the
    // dialog is to end with IDOK; false after a failure, reported in a message box (none when silent),
    // that leaves the uninstaller in place for another try, and when silent after a product's executable
    // that did not end within its bound (then nothing is removed).
    // Boxes about files that other programs hold are owned by owner (the dialog; null when silent).
    bool uninstall(bool keep_private_parameters, HWND owner = nullptr);

    // Hands over to the removal helper; true once it has confirmed.
    bool remove_self();

    single_instance_mutex lock;
    // Who besides the system and the administrators may change a place, asked before a log that no
    // administrator named is trusted and before anything is marked for the restart: the access lists.
    // (Tests answer for places here, where no access lists are kept.)
    access_answer others_hold = access_list_answer();
    std::wstring log_path;
    // This program's path as the uninstall judges it: the path it was started by, or within an
    // installation reached through an administrator's links, the final one. Empty until the uninstall
    // (the hand-off then takes the program's own).
    std::wstring program_path;
    int own_folder_count = -1;
    uninstall_log log;

    // The run's state beside the start-up's: how it was asked for, its record and what it came to.
    command_line_options options;
    run_record record;
    run_outcome outcome;

private:
    uninstall_app();
    // One entry's outcome counted and recorded.
    void account_for(std::size_t index, const log_entry& entry, removal_result result, DWORD error,
                     bool keep_private_parameters);
    // The entries the walk held back because other programs held files: tried again while the user
    // asks, then marked for the restart where that is safe, then counted and recorded; an interactive
    // run is told when anything goes at the restart. going_first: the program's own file (normalised),
    // then the uninstall log file, both gone before any restart.
    void settle_held(std::vector<held_entry>& held, bool keep_private_parameters,
                     const std::vector<std::wstring>& going_first, HWND owner);
};

// The invalid command line refused: a box listing the options unless /S was among the arguments or the
// window station is one nobody sees, then the exit code 1639.
int refuse_command_line(const command_line_options& options);

// The program's whole run once its framework has started: an invalid command line refused, otherwise the
// application's run with the program's icon at hand. Returns the exit code; what escapes the run ends it
// as a refused start does (0), or when silent as an uninstall that did not complete.
int run_uninstaller(const command_line_options& options);

} // namespace ks
