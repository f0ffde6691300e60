#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

namespace ks {

// Functions of the shell libraries (shell32, shlwapi), bound by name from the system folder at their
// first use rather than imported. An import loads shell32, shlwapi and shcore into every start of the
// program, before its first line runs, though a start without arguments uses none of them until the
// uninstall. Each behaves as the function it names; when its library or the function cannot be bound,
// it raises std::system_error with the Windows code of the failure.

// CommandLineToArgvW: the arguments of a command line by the system's rules, in one LocalAlloc block
// (empty when the system cannot split the line; the last error then says why).
unique_hlocal command_line_to_argv(const wchar_t* command_line, int* count);

// StrIsIntlEqualW.
bool str_is_intl_equal(bool case_sensitive, const wchar_t* a, const wchar_t* b, int length);

// PathIsDirectoryW.
bool path_is_directory(const wchar_t* path);

// PathRemoveFileSpecW: the path cut after its last element's folder, in place; true when it changed.
bool path_remove_file_spec(wchar_t* path);

// SHDeleteKeyW: a key and everything below it; the Windows code of the outcome.
LSTATUS delete_key_tree(HKEY parent, const wchar_t* subkey);

// SHChangeNotify(SHCNE_ASSOCCHANGED, flush): tells the shell that file associations changed. With
// SHCNF_FLUSH it returns once every listener has been told (a listener that hangs holds it for as long);
// with SHCNF_FLUSHNOWAIT, once the delivery has begun.
void shell_notify_associations_changed(UINT flush);

} // namespace ks
