#pragma once

#include "platform/path_identity.h"
#include "uninstall/uninstall_log.h"

#include <windows.h>

#include <string>

// The walk itself is uninstall_log::remove_entries (uninstall/uninstall_log.h); it lives in
// removal_engine.cpp with the folder comparison it relies on.
//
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

// What became of an entry whose handling ended with error (0 when done): kept for kept files, private
// files kept by choice and entries that ask for nothing; absent when the system found nothing at the
// path (2 or 3); left for any other error (the two above included); removed otherwise.
removal_result removal_result_of(const log_entry& entry, bool keep_private_parameters, DWORD error);

// Whether two paths name the same folder: equal as paths (either separator, runs of separators as
// one); else, when both can be opened, the file system's identity of the two; else their absolute,
// lexically normalised forms compared element by element ignoring case.
bool same_folder(const std::wstring& a, const std::wstring& b);

} // namespace ks
