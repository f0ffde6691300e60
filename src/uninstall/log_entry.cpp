/*
 * Classifies a log entry by its type and sub-kind, without touching the disk or changing the
 * entry. The file test underlies the other answers, since a sub-kind counts only for files. The
 * action is derived from the entry alone, while the user's choice about private parameters enters
 * through is_kept_file.
 */
#include "uninstall/log_entry.h"

namespace ks {

bool is_file_entry(const log_entry& entry) noexcept
{
    return entry.type >= entry_file_first && entry.type <= entry_file_last;
}

bool has_path(const log_entry& entry) noexcept
{
    return entry.type == entry_folder || is_file_entry(entry);
}

bool is_kept_file(const log_entry& entry, bool keep_private_parameters) noexcept
{
    return is_file_entry(entry) &&
           (entry.sub_kind == sub_kind_kept || (entry.sub_kind == sub_kind_private && keep_private_parameters));
}

entry_action action_of(const log_entry& entry) noexcept
{
    if (entry.type == entry_folder) {
        return entry_action::remove_folder_if_empty;
    }
    if (is_file_entry(entry)) {
        if (entry.sub_kind == sub_kind_kept) {
            return entry_action::keep;
        }
        // Sub-kinds other than kept and private, -1 included, mean plain deletion.
        return entry.sub_kind == sub_kind_private ? entry_action::keep_if_private_kept : entry_action::delete_file;
    }
    return entry.type == entry_registration ? entry_action::delete_uninstall_subkey : entry_action::nothing;
}

const char* entry_action_id(entry_action action) noexcept
{
    switch (action) {
    case entry_action::delete_file:
        return "delete";
    case entry_action::keep:
        return "keep";
    case entry_action::keep_if_private_kept:
        return "keep_if_private_kept";
    case entry_action::remove_folder_if_empty:
        return "remove_folder_if_empty";
    case entry_action::delete_uninstall_subkey:
        return "delete_uninstall_subkey";
    case entry_action::nothing:
        return "nothing";
    }
    // Reached only by a value outside the enumeration, so callers get a valid string and not null.
    return "nothing";
}

} // namespace ks
