#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

// Which place a path names, and whether an open file is the place a path names. An elevated program
// that deletes in folders other programs of the user can change acts only on paths that name one place
// by themselves, and only through a handle whose final path is the path it meant.
//
// The functions taking wide-character pointers and buffers allocate nothing and raise nothing, so that
// the removal helper (built without exceptions) can use them.

namespace ks {

// Either slash separates the names of a path.
constexpr bool is_path_separator(wchar_t c) noexcept
{
    return c == L'\\' || c == L'/';
}

constexpr bool is_drive_letter(wchar_t c) noexcept
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Whether a path names one place by itself, whatever the current folder, the current drive and the
// process's device names are: a drive letter, a colon and a separator, or a network path
// "\\server\share", followed by names of which none is "." or ".." (nor only dots and blanks, which the
// system trims to one of those). Either separator counts, and a run of them counts as one. Not one place:
// a relative path ("data\x"), a drive-relative one ("C:x"), one rooted without a drive ("\x"), the
// device and raw forms ("\\.\", "\\?\", "\??\", either separator), and any path holding a zero
// character.
bool names_one_place(std::wstring_view path) noexcept;

// The longest normalised path the functions below handle, in units with the terminating zero.
constexpr std::size_t normalised_path_capacity = 4096;

// Writes into out the form in which two paths of one place compare equal: full (GetFullPathNameW, which
// also resolves "." and ".."), without the "\\?\" prefix ("\\?\UNC\" becomes "\\"), backslashes only,
// without a trailing separator except the one after a drive ("C:\"), and, when long_names is true, with
// the long form of every name that exists (GetLongPathNameW). Returns the length written (without the
// terminating zero); 0 when the path cannot be made full or the result does not fit capacity units.
std::size_t normalise_path(const wchar_t* path, bool long_names, wchar_t* out, std::size_t capacity) noexcept;

// The longest path that the system opens as it stands; from this length on (MAX_PATH, the terminating
// zero not counted) Windows without long-path support answers "path not found" to a path that exists.
constexpr std::size_t longest_plain_path = MAX_PATH - 1;

// Writes into out the form in which a path is handed to the system to be opened: its normalised full path
// (normalise_path, names as given, a run of separators made one), and when that is longer than
// longest_plain_path, the same through "\\?\" ("\\?\UNC\server\share\..." for a network path), which
// the system takes without the limit. The raw form is taken as it stands, without the making full that
// resolves "." and "..", so it is only ever given a path normalised here. Returns the length written
// (without the terminating zero); 0 when the path cannot be normalised or does not fit capacity units.
std::size_t path_to_open(const wchar_t* path, wchar_t* out, std::size_t capacity) noexcept;

// normalise_path as a string; empty when the path cannot be normalised. Defined here, so that only a
// program that calls it compiles the C++ library's string code: the removal helper links this component
// and must stay without it.
inline std::wstring normalised_path(const std::wstring& path, bool long_names = true)
{
    std::wstring out(normalised_path_capacity, L'\0');
    out.resize(normalise_path(path.c_str(), long_names, out.data(), out.size()));
    return out;
}

// Whether two normalised paths are the same, ignoring case as the file system does.
bool same_normalised_path(std::wstring_view a, std::wstring_view b) noexcept;

// Whether a normalised path is the normalised folder itself or lies below it, compared name by name
// ("C:\App" holds "C:\App\x" but not "C:\Apps\x").
bool normalised_path_within(std::wstring_view path, std::wstring_view folder) noexcept;

// The file system's identity of an open file or folder: volume serial number and 128-bit file id.
struct file_identity {
    ULONGLONG volume_serial_number;
    BYTE file_id[16];
};
static_assert(sizeof(file_identity) == 24, "the file system's identity of a file is 24 bytes");

// Reads the identity of an open handle (any access). False when the file system tells neither form.
bool query_identity(HANDLE file, file_identity& identity) noexcept;

bool same_identity(const file_identity& a, const file_identity& b) noexcept;

// The error of a place whose final path is not the path asked for: a link on the way to it, or the
// place itself, leads elsewhere. It is ERROR_REPARSE_POINT_ENCOUNTERED (4395), which the MinGW headers
// do not name.
constexpr DWORD path_differs_error = 4395;

// Whether the system's final path of an open file or folder is path itself (both normalised): 0 when it
// is; path_differs_error when it is another path; otherwise why it cannot be told: the system's error
// when the final path cannot be read at all (a file system that keeps none), ERROR_FILENAME_EXCED_RANGE
// when either path is too long to be normalised here. A place whose final path cannot be read is never
// taken for one that leads elsewhere, nor for one that does not.
DWORD final_path_check(HANDLE file, const wchar_t* path) noexcept;

// final_path_check is 0: false when the final path is another or cannot be told.
bool final_path_is(HANDLE file, const wchar_t* path) noexcept;

// The rights open_named_place asks for: deletion, and reading the attributes (which also tells the
// identity and the final path). Nothing more, so that a place whose access list grants deletion alone
// can still be deleted; the right to change attributes is asked for separately, where a read-only bit
// has to be cleared (delete_opened_place).
constexpr DWORD place_access = DELETE | FILE_READ_ATTRIBUTES;

// Opens the file or folder that path names (in the form path_to_open gives) with place_access, shared
// with everyone; a link at the end of the path is opened itself, not followed. Returns 0 with the handle
// in place when the system's final path of the handle is path itself (both normalised); otherwise, with
// no handle, final_path_check's answer (path_differs_error when it is another path, the reason when it
// cannot be told); ERROR_FILENAME_EXCED_RANGE when the path is too long to be normalised here; or the
// open's Windows error. The handle is what the
// caller acts through from then on: the path may be changed under it by someone else at any moment.
DWORD open_named_place(const wchar_t* path, unique_file& place) noexcept;

} // namespace ks
