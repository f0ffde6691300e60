#include "uninstall/removal_engine.h"

#include "platform/shell_functions.h"
#include "platform/path_identity.h"
#include "platform/same_folder.h"
#include "platform/place_removal.h"
#include "platform/program_path.h"
#include "platform/unique_handle.h"
#include "product/product_identity.h"
#include "uninstall/uninstall_log.h"

#include <windows.h>

#include <iterator>
#include <list>
#include <stdexcept>
#include <vector>

namespace ks {

namespace {

DWORD delete_product_subkey()
{
    std::wstring name;
    try {
        name = product_key_name(application_code());
    } catch (const std::logic_error&) {
        // Without a valid product there is no subkey of ours to delete.
        return ERROR_INVALID_DATA;
    }
    unique_hkey key;
    const LSTATUS opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstall_key_path, 0, KEY_ALL_ACCESS, key.put());
    if (opened != ERROR_SUCCESS) {
        return static_cast<DWORD>(opened);
    }
    return static_cast<DWORD>(delete_key_tree(key.get(), name.c_str()));
}

// Files and folders are acted on only where the path names one place by itself and the system's final
// path of the opened place is that path: a program of the user may have put a link in a folder it can
// change, and this process deletes with administrator rights.
DWORD remove_folder_entry(const std::wstring& path)
{
    if (!names_one_place(path)) {
        return removal_error_not_one_place;
    }
    return remove_folder_in_place(path.c_str());
}

DWORD remove_file_entry(const std::wstring& path) noexcept
{
    if (!names_one_place(path)) {
        return removal_error_not_one_place;
    }
    return delete_file_in_place(path.c_str());
}

// A folder left for naming no single place, or for leading elsewhere, is not one of the program's own
// folders that it could not remove: those are removed later only when they are that folder.
bool left_untried(DWORD error)
{
    return error == removal_error_not_one_place || error == removal_error_path_differs;
}

} // namespace

DWORD remove_entry(const log_entry& entry, bool keep_private_parameters)
{
    if (entry.type == entry_folder) {
        return remove_folder_entry(entry.path);
    }
    if (is_file_entry(entry)) {
        return is_kept_file(entry, keep_private_parameters) ? ERROR_SUCCESS : remove_file_entry(entry.path);
    }
    if (entry.type == entry_registration) {
        return delete_product_subkey();
    }
    return ERROR_SUCCESS;
}

DWORD delete_uninstall_log_file(const std::wstring& path) noexcept
{
    return remove_file_entry(path);
}

bool left_holding(const log_entry& entry, DWORD error, const std::wstring& file)
{
    if (entry.type != entry_folder || error != ERROR_DIR_NOT_EMPTY || file.empty()) {
        return false;
    }
    const std::wstring folder = normalised_path(entry.path);
    return !folder.empty() && normalised_path_within(file, folder) && !same_normalised_path(file, folder);
}

removal_result removal_result_of_deletion(DWORD error) noexcept
{
    switch (error) {
    case ERROR_SUCCESS:
        return removal_result::removed;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return removal_result::absent;
    default:
        return removal_result::left;
    }
}

removal_result removal_result_of(const log_entry& entry, bool keep_private_parameters, DWORD error)
{
    if (is_kept_file(entry, keep_private_parameters) || entry.type == entry_inert) {
        return removal_result::kept;
    }
    return removal_result_of_deletion(error);
}

bool remove_entries(uninstall_log& log, bool keep_private_parameters, int& own_folder_count,
                    const removal_observer& observe, const std::function<void()>& before_registration,
                    const std::wstring& given_program)
{
    // The folder chain that still holds the running executable: its own folder first, then upward.
    wchar_t cursor[MAX_PATH] = {};
    const std::wstring program = given_program.empty() ? own_program_path() : given_program;
    program.copy(cursor, MAX_PATH - 1);
    path_remove_file_spec(cursor);
    // Looked up only when a file could not be deleted: the running program is one of those.
    std::wstring program_normalised;

    bool result = true;
    own_folder_count = 0;
    std::list<log_entry>& entries = log.entries;
    std::list<log_entry> registrations;
    std::vector<std::size_t> registration_indexes;
    std::size_t index = entries.size();
    const auto tell = [&](std::size_t at, const log_entry& entry, removal_result told, DWORD error) {
        if (observe) {
            observe(at, entry, told, error);
        }
    };
    while (!entries.empty()) {
        const std::size_t at = index--;
        if (entries.back().type == entry_registration) {
            registrations.splice(registrations.end(), entries, std::prev(entries.end()));
            registration_indexes.push_back(at);
            continue;
        }
        const log_entry& entry = entries.back();
        const DWORD error = remove_entry(entry, keep_private_parameters);
        removal_result told = removal_result_of(entry, keep_private_parameters, error);
        if (error != ERROR_SUCCESS) {
            if (entry.type != entry_folder) {
                result = false;
                if (told == removal_result::left && !program.empty()) {
                    if (program_normalised.empty()) {
                        program_normalised = normalised_path(program);
                    }
                    if (!program_normalised.empty() &&
                        same_normalised_path(normalised_path(entry.path), program_normalised)) {
                        told = removal_result::by_helper;
                    }
                }
            } else if (!left_untried(error) && same_folder(entry.path, cursor)) {
                ++own_folder_count;
                path_remove_file_spec(cursor);
            }
        }
        tell(at, entry, told, error);
        entries.pop_back();
    }
    if (before_registration) {
        before_registration();
    }
    std::size_t next = 0;
    while (!registrations.empty()) {
        const log_entry& entry = registrations.front();
        const DWORD error = remove_entry(entry, keep_private_parameters);
        if (error != ERROR_SUCCESS) {
            result = false;
        }
        tell(registration_indexes[next++], entry, removal_result_of(entry, keep_private_parameters, error), error);
        registrations.pop_front();
    }
    return result;
}

} // namespace ks
