#include "shell/uninstall_app.h"

#include "localisation/language.h"
#include "platform/file_holders.h"
#include "platform/path_identity.h"
#include "platform/program_path.h"
#include "platform/restart_deletion.h"
#include "platform/unique_handle.h"
#include "product/product_identity.h"
#include "product/running_instances.h"
#include "self_removal/self_removal.h"
#include "shell/app_icon.h"
#include "shell/files_in_use_box.h"
#include "shell/message_box.h"
#include "shell/uninstall_dialog.h"
#include "shell/window_station.h"
#include "uninstall/held_files.h"
#include "uninstall/installation_links.h"
#include "uninstall/product_unregistration.h"
#include "uninstall/removal_engine.h"

#include <windows.h>

#include <system_error>

namespace ks {

namespace {

// How this run settles files that other programs hold: the Restart Manager names who holds them; an
// interactive run asks the user, in a box the dialog owns, to close them and retry; what is still held
// then is marked for the restart where only the system and the administrators can change its folders.
held_files_settings held_files_settings_for(HWND owner, bool silent, const access_answer& others_hold)
{
    held_files_settings how;
    how.find_holders = [](const std::vector<std::wstring>& files) { return file_holders(files); };
    if (!silent) {
        how.ask_retry = [owner](const std::vector<file_holder>& holders) {
            std::vector<std::wstring> names;
            for (const file_holder& holder : holders) {
                names.push_back(holder.name);
            }
            return ask_to_retry_held_files(owner, names);
        };
    }
    how.others_hold = others_hold;
    how.mark = [](const wchar_t* path) { return mark_for_deletion_at_restart(path); };
    return how;
}

} // namespace

uninstall_app& uninstall_app::instance()
{
    static uninstall_app app;
    return app;
}

uninstall_app::uninstall_app()
{
    lock.create(application_object_name(application_lock_suffix), false, true);
    set_application_code(uninstaller_application_code);
}

int uninstall_app::run(const command_line_options& given)
{
    options = given;
    if (options.has_log) {
        // A record that cannot be created stops nothing: the run goes on without one.
        record = run_record(options.log_path);
    }
    bool uninstalled = false;
    if (!options.silent && !window_station_visible()) {
        // A service or session 0: the dialog would wait for an answer that cannot come. Nothing is done.
        outcome.startup = startup_verdict::no_visible_window_station;
        record.start(options, outcome.startup, -1, std::nullopt);
    } else {
        outcome.startup = initialise(options.silent);
    }
    if (outcome.startup == startup_verdict::passed) {
        if (options.silent) {
            uninstalled = uninstall(options.keep_private);
        } else {
            const LPARAM parameter = options.keep_private ? start_keeping_private : 0;
            uninstalled = ::DialogBoxParamW(resource_module(), MAKEINTRESOURCEW(uninstall_dialog_id), nullptr,
                                            &uninstall_dialog_proc, parameter) == IDOK;
        }
    }
    if (uninstalled) {
        // The exit code waits for the hand-off: while the helper has not confirmed, the uninstaller and
        // its folder stay.
        outcome.hand_off_failed = !remove_self();
    }
    const int exit_code = exit_code_of(outcome, options.silent);
    record.end(exit_code, outcome.entries_left);
    return exit_code;
}

startup_verdict uninstall_app::initialise(bool silent)
{
    const startup_verdict verdict = run_startup_checks(lock, silent);
    if (verdict != startup_verdict::passed) {
        // The language is chosen only once the lock is taken.
        record.start(options, verdict, verdict == startup_verdict::lock_busy ? -1 : current_language().number(),
                     std::nullopt);
        return verdict;
    }
    try {
        log_path = find_uninstall_log(others_hold);
    } catch (const std::system_error&) {
        // The registry could not be read: only the log beside the uninstaller can still be found.
        log_path = uninstall_log_beside_program(others_hold);
    }
    log_reading reading;
    if (!log_path.empty()) {
        reading.path = log_path;
        log.read(log_path, &reading.reader_stop);
        reading.utf16 = log.utf16;
        reading.entries = log.entries.size();
    }
    outcome.log_found = !log_path.empty();
    outcome.log_read_whole = outcome.log_found && !reading.reader_stop;
    record.start(options, verdict, current_language().number(), reading);
    return verdict;
}

bool uninstall_app::uninstall(bool keep_private_parameters, HWND owner)
{
    try {
        std::wstring executable;
        DWORD unreadable = ERROR_SUCCESS;
        try {
            executable = product_executable_path();
        } catch (const std::system_error& e) {
            // A registered executable whose path cannot be read is not "none": the product was never
            // asked to unregister, and the run says so rather than counting as complete.
            unreadable = static_cast<DWORD>(e.code().value());
        }
        // Nobody can end a silent run that waits for ever: it waits for the product within a bound.
        unregistration_outcome unregistered = unregister_product(
            lock, executable, keep_private_parameters, options.silent ? silent_unregistration_bound_ms : INFINITE);
        if (unreadable != ERROR_SUCCESS) {
            unregistered.error = unreadable;
        }
        outcome.unregistration_failed =
            !unregistered.started && (!unregistered.command_line.empty() || unregistered.error != ERROR_SUCCESS);
        outcome.unregistration_timed_out = unregistered.timed_out;
        record.unregistration(unregistered);
        if (unregistered.timed_out) {
            // The product may still be undoing its registrations: nothing is removed under it, and the
            // uninstaller and its log stay for another run.
            return false;
        }
        if (!log_path.empty()) {
            // An installation its administrator moved and joined back by a link is judged where it lies,
            // and so is this program, which the removal helper then deletes there.
            program_path = own_program_path();
            follow_administrators_links(log, log_path, program_path, others_hold);
            // The walk goes from the last entry to the first; the record names each by its place in the
            // log. An entry another program holds is held back, with the folders it keeps, and settled
            // before the product's Uninstall entry goes. The uninstall log file stays until the walk has
            // ended, so that a run ended halfway leaves what a second run needs to finish; a listed folder
            // that held nothing else is tried again once the log file is gone.
            const std::wstring own_program = normalised_path(program_path);
            const std::wstring log_file = normalised_path(log_path);
            std::vector<held_entry> held;
            std::vector<held_entry> holding_the_log;
            remove_entries(
                log, keep_private_parameters, own_folder_count,
                [&](std::size_t index, const log_entry& entry, removal_result result, DWORD error) {
                    try {
                        if (result == removal_result::left && holds_back(entry, error, held, own_program)) {
                            held.push_back({index, entry, result, error});
                            return;
                        }
                        if (result == removal_result::left && left_holding(entry, error, log_file)) {
                            holding_the_log.push_back({index, entry, result, error});
                            return;
                        }
                    } catch (...) {
                        // Without memory to hold it back, the entry is left as the walk left it.
                    }
                    account_for(index, entry, result, error, keep_private_parameters);
                },
                [&] {
                    if (!held.empty()) {
                        settle_held(held, keep_private_parameters, {own_program, log_file}, owner);
                    }
                },
                program_path);
            const DWORD deleted = delete_uninstall_log_file(log_path);
            outcome.log_file_left = removal_result_of_deletion(deleted) == removal_result::left;
            record.log_file(log_path, deleted);
            for (held_entry& folder : holding_the_log) {
                folder.error = remove_entry(folder.entry, keep_private_parameters);
                folder.result = removal_result_of_deletion(folder.error);
                account_for(folder.index, folder.entry, folder.result, folder.error, keep_private_parameters);
            }
        }
        return true;
    } catch (...) {
        outcome.action_failed = true;
        if (!options.silent) {
            show_unknown_error();
        }
        return false;
    }
}

void uninstall_app::account_for(std::size_t index, const log_entry& entry, removal_result result, DWORD error,
                                bool keep_private_parameters)
{
    if (counts_as_left(entry.type == entry_folder, result == removal_result::left, error)) {
        ++outcome.entries_left;
    }
    if (result == removal_result::at_restart) {
        ++outcome.entries_at_restart;
    }
    record.entry(index, entry, result, error, keep_private_parameters);
}

void uninstall_app::settle_held(std::vector<held_entry>& held, bool keep_private_parameters,
                                const std::vector<std::wstring>& going_first, HWND owner)
{
    // The installation folder the log names; without one, the uninstaller's own folder, which its
    // installer placed there.
    std::wstring install_folder = log.install_folder;
    if (install_folder.empty()) {
        const std::wstring& own_program = going_first.front();
        const std::size_t last = own_program.find_last_of(L'\\');
        install_folder = last == std::wstring::npos ? std::wstring() : own_program.substr(0, last);
    }
    const held_files_outcome settled = settle_held_entries(held, keep_private_parameters, install_folder, going_first,
                                                           held_files_settings_for(owner, options.silent, others_hold));
    record.holders(settled.holders);
    for (const held_entry& entry : held) {
        account_for(entry.index, entry.entry, entry.result, entry.error, keep_private_parameters);
    }
    if (settled.marked > 0 && !options.silent) {
        tell_removal_at_restart(owner);
    }
}

bool uninstall_app::remove_self()
{
    std::wstring helper;
    const bool confirmed = launch_self_removal(own_folder_count, options.silent, &helper, program_path);
    record.hand_off(confirmed, helper, own_folder_count);
    return confirmed;
}

int run_uninstaller(const command_line_options& options)
{
    if (!options.valid()) {
        return refuse_command_line(options);
    }
    // The icon at the resource's own size; the dialogs make their own sizes from the resource.
    unique_icon icon = load_program_icon(0);
    // The provider is emptied before the icon goes, so nothing can hand out a destroyed icon.
    const auto forget_icon = make_scope_exit([] { set_app_icon_provider(nullptr); });
    try {
        set_app_icon_provider([&icon] { return icon.get(); });
        return uninstall_app::instance().run(options);
    } catch (...) {
        // Nothing is left to show. An interactive run ends as after a refused start; a silent one says
        // that the uninstall did not complete.
        return options.silent ? exit_action_failed : 0;
    }
}

int refuse_command_line(const command_line_options& options)
{
    // A line that could not be read may have asked for silence: no box for it. Nor where nobody could
    // answer it: the code says it all the same.
    if (!options.unreadable && boxes_can_be_answered(options.silent)) {
        try {
            ::MessageBoxW(nullptr, invalid_command_line_text(options).c_str(), default_caption().c_str(),
                          MB_OK | MB_ICONERROR);
        } catch (...) {
            // The text could not be built; the exit code still says it.
        }
    }
    return exit_invalid_command_line;
}

} // namespace ks
