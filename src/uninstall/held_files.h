#pragma once

#include "platform/file_holders.h"
#include "platform/place_trust.h"
#include "uninstall/log_entry.h"
#include "uninstall/removal_engine.h"

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Files that another program holds open cannot be deleted while it does. The walk holds such entries
// back, and the folders they keep from going; they are tried again while the user asks for it, and what
// is still held then is deleted at the next restart, but only where no user but the system and the
// administrators could change the place before that deletion runs: it runs as the system before anyone
// logs on, and follows whatever links a folder holds by then.

namespace ks {

// Whether a deletion that ended with error failed because another program holds the file: a sharing or
// lock violation, or access denied on a file that nobody may open for writing whatever the sharing, as
// the system keeps a running program's image.
bool held_by_another_program(const std::wstring& path, DWORD error) noexcept;

// An entry held back by the walk: a file that another program held, a folder that another program held
// open (a process whose current folder it is), or a folder that was not empty while such a file lay in
// it.
struct held_entry {
    std::size_t index = 0; // its place in the log, 1 for the first entry
    log_entry entry;
    removal_result result = removal_result::left;
    DWORD error = 0; // what stopped its last deletion
};

// Whether the walk holds an entry back that it could not remove (result left, with error): a file that
// another program holds, other than the running program's own file (own_program, normalised), which the
// removal helper deletes; a folder that another program holds open (a sharing or lock violation); or a
// folder that was not empty while a file already held back lies within it.
bool holds_back(const log_entry& entry, DWORD error, const std::vector<held_entry>& held,
                const std::wstring& own_program);

struct held_files_settings {
    // Who holds the files; the Restart Manager in the program.
    std::function<std::vector<file_holder>(const std::vector<std::wstring>& files)> find_holders;
    // Asked while files are still held, with their holders: true to try the entries again. Empty in a
    // silent run, which asks nobody.
    std::function<bool(const std::vector<file_holder>& holders)> ask_retry;
    // Whether anyone but the system and the administrators holds any of some rights on an open place.
    access_answer others_hold;
    // Marks a path for deletion at the next restart: 0 or the Windows error. It is given the checked
    // place's restart_deletion_path, not the log's spelling.
    std::function<DWORD(const wchar_t* path)> mark;
};

struct held_files_outcome {
    std::vector<file_holder> holders; // who held the files when last asked
    bool held = false;                // a file was still held at the end
    int marked = 0;                   // entries marked for deletion at the next restart
};

// Settles the held-back entries, kept in walk order. While a file or folder is held and ask_retry answers
// true, every entry still left is tried again in that order. Then each file still held, and each folder
// whose remaining contents are all marked or among going_first (normalised paths of files that go before
// anyone restarts: the running program's own file, which the helper deletes, and the uninstall log file,
// which the run deletes last), is marked for deletion at the next restart when may_delete_at_restart
// allows it: its result becomes at_restart, its error stays the one that stopped its deletion. The others
// stay left.
held_files_outcome settle_held_entries(std::vector<held_entry>& entries, bool keep_private_parameters,
                                       const std::wstring& install_folder, const std::vector<std::wstring>& going_first,
                                       const held_files_settings& settings);

// Whether a place may be deleted at the next restart: its path lies within the installation folder (or
// is that folder), and neither the place nor any folder from it up to the installation folder, that one
// included, is a link or leads elsewhere (its final path is its path), or lets anyone but the system and
// the administrators change it; nor can anyone else delete, rename or replace a folder above the
// installation folder, up to the volume's root (open_administrators_place). Every folder on the way is
// opened to be looked at, and a place that cannot be opened does not qualify.
bool may_delete_at_restart(const std::wstring& path, bool folder, const std::wstring& install_folder,
                           const access_answer& others_hold);

} // namespace ks
