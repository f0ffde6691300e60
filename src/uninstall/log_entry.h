#pragma once

#include <string>

namespace ks {

// Entry types: the high byte of an entry line's code.
enum : int {
    entry_folder = 0,
    entry_file_first = 1,
    entry_file_last = 4,
    entry_registration = 5,
    entry_inert = 6,
};

// File sub-kinds with a meaning: the low byte of the code.
enum : int {
    sub_kind_kept = 2,    // never deleted
    sub_kind_private = 3, // kept when the user keeps private parameters
};

struct log_entry {
    int type = 0;
    int sub_kind = 0;  // 0..254, or -1 for the byte FF
    bool flag = false; // stored for the installer's sake; nothing here acts on it
    std::wstring path; // empty for registration and inert entries
};

// Whether the entry lists a file (types 1 to 4).
bool is_file_entry(const log_entry& entry) noexcept;

// Whether the entry names a place: a folder or a file.
bool has_path(const log_entry& entry) noexcept;

// Whether the removal walk keeps the entry's file: a kept file always, a private file when the user
// keeps private parameters. False for every entry that is no file.
bool is_kept_file(const log_entry& entry, bool keep_private_parameters) noexcept;

// What the removal walk does with an entry.
enum class entry_action {
    delete_file,
    keep,
    keep_if_private_kept,
    remove_folder_if_empty,
    delete_uninstall_subkey,
    nothing,
};

entry_action action_of(const log_entry& entry) noexcept;

// The action's short name, as the run record and the log check write it: delete, keep,
// keep_if_private_kept, remove_folder_if_empty, delete_uninstall_subkey, nothing.
const char* entry_action_id(entry_action action) noexcept;

} // namespace ks
