#include "platform/path_identity.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace ks {

namespace {

// A name of dots and blanks only: "." and ".." themselves, and the names the system trims to them.
bool dots_and_blanks_only(const wchar_t* name, std::size_t length) noexcept
{
    for (std::size_t at = 0; at < length; ++at) {
        if (name[at] != L'.' && name[at] != L' ') {
            return false;
        }
    }
    return true;
}

// Moves at past one name (up to the next separator or the end); gives its length.
std::size_t take_name(std::wstring_view path, std::size_t& at) noexcept
{
    const std::size_t begin = at;
    while (at < path.size() && !is_path_separator(path[at])) {
        ++at;
    }
    return at - begin;
}

// Only unchecked members of the view are used here: the checked ones would bring the C++ library's
// exception support into the removal helper.
bool starts_with(std::wstring_view text, std::wstring_view start) noexcept
{
    return text.size() >= start.size() && std::wmemcmp(text.data(), start.data(), start.size()) == 0;
}

// FileIdInfo, known to the headers only from Windows 8 on.
constexpr auto file_id_info_class = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

} // namespace

bool names_one_place(std::wstring_view path) noexcept
{
    const std::size_t size = path.size();
    for (std::size_t at = 0; at < size; ++at) {
        if (path[at] == L'\0') {
            return false;
        }
    }
    std::size_t at = 0;
    if (size >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_path_separator(path[2])) {
        at = 3;
    } else if (size >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) {
        // "\\server\share": the device forms "\\.\" and "\\?\" have "." and "?" for a server.
        at = 2;
        const std::size_t server_begin = at;
        const std::size_t server = take_name(path, at);
        if (server == 0 || dots_and_blanks_only(path.data() + server_begin, server) || path[server_begin] == L'?') {
            return false;
        }
        if (at == size) {
            return false;
        }
        ++at;
        const std::size_t share_begin = at;
        const std::size_t share = take_name(path, at);
        if (share == 0 || dots_and_blanks_only(path.data() + share_begin, share)) {
            return false;
        }
    } else {
        // Relative, drive-relative, rooted without a drive, or the object-manager form "\??\".
        return false;
    }
    while (at < size) {
        while (at < size && is_path_separator(path[at])) {
            ++at;
        }
        const std::size_t begin = at;
        const std::size_t length = take_name(path, at);
        if (length != 0 && dots_and_blanks_only(path.data() + begin, length)) {
            return false;
        }
    }
    return true;
}

std::size_t normalise_path(const wchar_t* path, bool long_names, wchar_t* out, std::size_t capacity) noexcept
{
    if (path == nullptr || out == nullptr || capacity < 4 || capacity > MAXDWORD) {
        return 0;
    }
    const std::wstring_view given(path);
    std::size_t length = 0;
    if (starts_with(given, L"\\\\?\\")) {
        // The raw form is taken by the system as it stands, so it is copied, not made full.
        std::wstring_view rest(given.data() + 4, given.size() - 4);
        std::size_t at = 0;
        if (rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') && (rest[1] == L'N' || rest[1] == L'n') &&
            (rest[2] == L'C' || rest[2] == L'c') && rest[3] == L'\\') {
            out[at++] = L'\\';
            out[at++] = L'\\';
            rest = std::wstring_view(rest.data() + 4, rest.size() - 4);
        }
        if (at + rest.size() + 1 > capacity) {
            return 0;
        }
        std::wmemcpy(out + at, rest.data(), rest.size());
        length = at + rest.size();
        out[length] = L'\0';
    } else {
        const DWORD full = ::GetFullPathNameW(path, static_cast<DWORD>(capacity), out, nullptr);
        if (full == 0 || full >= capacity) {
            return 0;
        }
        length = full;
    }
    if (long_names) {
        // In place; a path that does not exist (whole) keeps its names as given.
        const DWORD long_length = ::GetLongPathNameW(out, out, static_cast<DWORD>(capacity));
        if (long_length != 0 && long_length < capacity) {
            length = long_length;
        }
    }
    for (std::size_t at = 0; at < length; ++at) {
        if (out[at] == L'/') {
            out[at] = L'\\';
        }
    }
    while (length > 0 && out[length - 1] == L'\\' && !(length == 3 && out[1] == L':')) {
        --length;
    }
    out[length] = L'\0';
    return length;
}

bool same_normalised_path(std::wstring_view a, std::wstring_view b) noexcept
{
    if (a.size() != b.size() || a.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool normalised_path_within(std::wstring_view path, std::wstring_view folder) noexcept
{
    if (folder.empty() || path.size() < folder.size() ||
        !same_normalised_path(std::wstring_view(path.data(), folder.size()), folder)) {
        return false;
    }
    return path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\';
}

bool query_identity(HANDLE file, file_identity& identity) noexcept
{
    std::memset(&identity, 0, sizeof identity);
    if (::GetFileInformationByHandleEx(file, file_id_info_class, &identity, sizeof identity)) {
        return true;
    }
    // Before Windows 8 the same identity is built from the 32-bit serial and the 64-bit file index.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return false;
    }
    identity.volume_serial_number = info.dwVolumeSerialNumber;
    const ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    std::memcpy(identity.file_id, &index, sizeof index);
    return true;
}

bool same_identity(const file_identity& a, const file_identity& b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool final_path_is(HANDLE file, const wchar_t* path) noexcept
{
    wchar_t final_path[normalised_path_capacity];
    const DWORD final_length =
        ::GetFinalPathNameByHandleW(file, final_path, normalised_path_capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (final_length == 0 || final_length >= normalised_path_capacity) {
        return false;
    }
    wchar_t found[normalised_path_capacity];
    wchar_t asked[normalised_path_capacity];
    const std::size_t found_length = normalise_path(final_path, false, found, normalised_path_capacity);
    std::size_t asked_length = normalise_path(path, false, asked, normalised_path_capacity);
    if (found_length == 0 || asked_length == 0) {
        return false;
    }
    // Long names are looked up only when the names differ: it costs a look at every folder on the way.
    if (!same_normalised_path({found, found_length}, {asked, asked_length})) {
        asked_length = normalise_path(path, true, asked, normalised_path_capacity);
        if (asked_length == 0 || !same_normalised_path({found, found_length}, {asked, asked_length})) {
            return false;
        }
    }
    return true;
}

DWORD open_named_place(const wchar_t* path, unique_file& place) noexcept
{
    place.reset();
    unique_file file(::CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) {
        return ::GetLastError();
    }
    if (!final_path_is(file.get(), path)) {
        return path_differs_error;
    }
    place = std::move(file);
    return ERROR_SUCCESS;
}

} // namespace ks
