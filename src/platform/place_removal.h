#pragma once

#include <windows.h>

// Deleting a file or an empty folder through one handle opened on the place a path names (see
// open_named_place), never by the path again. Allocates nothing and raises nothing.

namespace ks {

enum class place_kind { file, folder };

// Deletes what an open handle names (opened with place_access at least). A read-only file has its
// attributes set to FILE_ATTRIBUTE_NORMAL first, through a second handle on the same file that adds the
// right to change them, and set back when it still cannot be deleted; a
// folder's attributes are left alone, and a folder with anything in it stays (ERROR_DIR_NOT_EMPTY). A
// folder where a file is expected gives ERROR_ACCESS_DENIED, a file where a folder is expected
// ERROR_DIRECTORY, and neither is touched. The place goes when the last handle to it closes. Returns 0
// or the Windows error.
DWORD delete_opened_place(HANDLE place, place_kind kind) noexcept;

// Opens the place path names (open_named_place) and deletes it through that handle: 0 once it is
// deleted; path_differs_error when the system resolves the path elsewhere (nothing is touched); otherwise
// the Windows error of the open or the deletion.
DWORD delete_file_in_place(const wchar_t* path) noexcept;
DWORD remove_folder_in_place(const wchar_t* path) noexcept;

} // namespace ks
