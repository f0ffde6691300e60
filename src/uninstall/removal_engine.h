#pragma once

#include "platform/path_identity.h"
#include "uninstall/uninstall_log.h"

#include <windows.h>

#include <functional>
#include <string>

// Each entry's handling ends in a Windows error code, 0 when the entry is done. Besides the system's own
// errors from opening, deleting and the registry, two codes say why a file or folder was left where it
// is without being tried. A file left for any reason makes the walk's result false; a folder never does.

namespace ks {

// The system's final path of the opened place is not the path the entry gives: a link on the way, or at
// the place itself, leads elsewhere.
// ERROR_REPARSE_POINT_ENCOUNTERED (4395).
constexpr DWORD removal_error_path_differs = path_differs_error;

// The entry's path names no single place by itself (relative, drive-relative, rooted without a drive,
// "." or ".." among its names, a device or raw form): see names_one_place.
constexpr DWORD removal_error_not_one_place = ERROR_BAD_PATHNAME;

// What became of an entry in the removal walk: removed; kept (a kept file, or a private file kept by
// choice, or an entry that asks for nothing); absent (already gone); left (it could not be removed);
// at_restart (another program held it, and it is marked for deletion at the next restart); by_helper
// (the running uninstaller's own file, which cannot go while it runs: the removal helper deletes it once
// the uninstaller has ended).
enum class removal_result { removed, kept, absent, left, at_restart, by_helper };

// Told of each entry as the removal walk passes it, in walk order, with its place in the log (1 for the
// first entry), what became of it and the Windows error behind that (0 when none).
using removal_observer =
    std::function<void(std::size_t index, const log_entry& entry, removal_result result, DWORD error)>;

// Removes what the log's entries list, releasing each entry as it goes, and leaves the list empty. Files
// and folders go from the last entry to the first; the registration entries (the product's Uninstall
// subkey) come after every other entry, also from the last to the first, so that Windows lists the
// product, and starts its uninstaller, for as long as anything else the log lists may remain: a run that
// is ended halfway leaves what a second run needs to finish. before_registration, when given, runs
// between the two (the caller settles what the walk held back there).
// own_folder_count is set to 0 and then counts the levels of the running executable's folder chain, in
// walk order upward, that could not be removed (see same_folder). True when every file deletion and
// every deletion of the product's Uninstall subkey succeeded. A file or folder whose path names no single
// place, or whose opened place has another final path (a link), is left where it is. A file entry that
// names the running program itself, which cannot be deleted while it runs, is told as by_helper. observe,
// when given, is told of each entry as the walk passes it, before the entry is released; it must not
// raise. program: the running program's path as the entries name it (the final one where the caller
// followed an administrator's links to the installation); empty: the path it was started by.
bool remove_entries(uninstall_log& log, bool keep_private_parameters, int& own_folder_count,
                    const removal_observer& observe = {}, const std::function<void()>& before_registration = {},
                    const std::wstring& program = {});

// Handles one entry as the walk does (without the count of the program's own folders): 0 when it is done
// or asks for nothing, otherwise the Windows error that left it in place.
DWORD remove_entry(const log_entry& entry, bool keep_private_parameters);

// Deletes the uninstall log file itself the way the walk deletes a listed file: only when its path names
// one place by itself, through a handle on that place whose final path is the path (a read-only file has
// its attribute cleared first). 0 once deleted, otherwise the Windows error (removal_error_not_one_place,
// removal_error_path_differs among them).
DWORD delete_uninstall_log_file(const std::wstring& path) noexcept;

// Whether a folder entry was left for not being empty (ERROR_DIR_NOT_EMPTY) while file (a normalised
// path) lies within it, so that it may go once that file has gone.
bool left_holding(const log_entry& entry, DWORD error, const std::wstring& file);

// What a deletion that ended with error came to: removed (0), absent (2 or 3), otherwise left.
removal_result removal_result_of_deletion(DWORD error) noexcept;

// What became of an entry whose handling ended with error (0 when done): kept for kept files, private
// files kept by choice and entries that ask for nothing; absent when the system found nothing at the
// path (2 or 3); left for any other error (the two above included); removed otherwise.
removal_result removal_result_of(const log_entry& entry, bool keep_private_parameters, DWORD error);

} // namespace ks
