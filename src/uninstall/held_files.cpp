#include "uninstall/held_files.h"

#include "platform/path_identity.h"
#include "platform/restart_deletion.h"
#include "platform/unique_handle.h"

#include <windows.h>

#include <algorithm>

namespace ks {

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A folder is held by another program that has it open without delete sharing: a process whose current
// folder it is, or a window that shows it.
bool held_folder_error(DWORD error) noexcept
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A file or folder that another program still held when it was last tried.
bool held_file(const held_entry& held)
{
    if (held.result != removal_result::left) {
        return false;
    }
    if (held.entry.type == entry_folder) {
        return held_folder_error(held.error);
    }
    return is_file_entry(held.entry) && held_by_another_program(held.entry.path, held.error);
}

std::vector<std::wstring> held_files(const std::vector<held_entry>& entries)
{
    std::vector<std::wstring> files;
    for (const held_entry& held : entries) {
        if (held_file(held)) {
            files.push_back(held.entry.path);
        }
    }
    return files;
}

bool among(const std::vector<std::wstring>& paths, const std::wstring& path)
{
    return std::any_of(paths.begin(), paths.end(),
                       [&](const std::wstring& other) { return same_normalised_path(other, path); });
}

// Whether everything a folder still holds is marked for deletion at the next restart, or goes before
// anyone restarts (going_first). False when the folder cannot be listed.
bool holds_only_marked(const std::wstring& folder, const std::vector<std::wstring>& marked,
                       const std::vector<std::wstring>& going_first)
{
    const std::wstring base = normalised_path(folder);
    if (base.empty()) {
        return false;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW((base + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    const unique_find owner{search};
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring child = base + L"\\" + name;
        if (!among(marked, child) && !among(going_first, child)) {
            return false;
        }
    } while (::FindNextFileW(search, &found));
    return ::GetLastError() == ERROR_NO_MORE_FILES;
}

} // namespace

bool held_by_another_program(const std::wstring& path, DWORD error) noexcept
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return true;
    }
    if (error != ERROR_ACCESS_DENIED) {
        return false;
    }
    // The system refuses a running program's image to every writer, whatever the sharing; other
    // refusals (an access list) say something else.
    const unique_file probe{::CreateFileW(path.c_str(), FILE_WRITE_DATA, share_all, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    return !probe && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

bool holds_back(const log_entry& entry, DWORD error, const std::vector<held_entry>& held,
                const std::wstring& own_program)
{
    if (is_file_entry(entry)) {
        return held_by_another_program(entry.path, error) &&
               (own_program.empty() || !same_normalised_path(normalised_path(entry.path), own_program));
    }
    if (entry.type != entry_folder) {
        return false;
    }
    if (held_folder_error(error)) {
        return true;
    }
    return std::any_of(held.begin(), held.end(), [&](const held_entry& other) {
        return is_file_entry(other.entry) && left_holding(entry, error, normalised_path(other.entry.path));
    });
}

held_files_outcome settle_held_entries(std::vector<held_entry>& entries, bool keep_private_parameters,
                                       const std::wstring& install_folder, const std::vector<std::wstring>& going_first,
                                       const held_files_settings& settings)
{
    held_files_outcome outcome;
    std::vector<std::wstring> files = held_files(entries);
    while (!files.empty()) {
        outcome.holders = settings.find_holders ? settings.find_holders(files) : std::vector<file_holder>{};
        if (!settings.ask_retry || !settings.ask_retry(outcome.holders)) {
            break;
        }
        for (held_entry& held : entries) {
            if (held.result == removal_result::left) {
                held.error = remove_entry(held.entry, keep_private_parameters);
                held.result = removal_result_of_deletion(held.error);
            }
        }
        files = held_files(entries);
    }
    outcome.held = !files.empty();
    if (!outcome.held || !settings.mark) {
        return outcome;
    }
    // Walk order: the files before the folders that hold them, so that a folder is marked only once all
    // it holds is, and the restart deletes it after them.
    std::vector<std::wstring> marked;
    for (held_entry& held : entries) {
        if (held.result != removal_result::left) {
            continue;
        }
        const bool folder = held.entry.type == entry_folder;
        const bool wanted = folder ? holds_only_marked(held.entry.path, marked, going_first) : held_file(held);
        if (!wanted) {
            continue;
        }
        // What is marked is the place that was checked, by the name read from its handle.
        const unique_file checked =
            open_administrators_place(held.entry.path, folder, install_folder, settings.others_hold);
        if (!checked) {
            continue;
        }
        restart_target target = restart_deletion_target(checked.get(), folder);
        if (target.path.empty()) {
            continue;
        }
        if (settings.mark(target.path.c_str()) != ERROR_SUCCESS) {
            // Not marked: a file renamed for its mark goes back to its name.
            restore_name(target);
            continue;
        }
        held.result = removal_result::at_restart;
        marked.push_back(target.path);
        ++outcome.marked;
    }
    return outcome;
}

bool may_delete_at_restart(const std::wstring& path, bool folder, const std::wstring& install_folder,
                           const access_answer& others_hold)
{
    return static_cast<bool>(open_administrators_place(path, folder, install_folder, others_hold));
}

} // namespace ks
