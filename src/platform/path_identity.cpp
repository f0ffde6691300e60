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

// Writes "\\?\" and full (a full path without that prefix, "\\server\share\..." as "\\?\UNC\server\...") into
// out. Returns the length written, or 0 when it does not fit capacity units with the terminating zero.
std::size_t with_raw_prefix(const wchar_t* full, std::size_t length, wchar_t* out, std::size_t capacity) noexcept
{
    const bool network = length >= 2 && full[0] == L'\\' && full[1] == L'\\';
    const wchar_t* const prefix = network ? L"\\\\?\\UNC" : L"\\\\?\\";
    const std::size_t prefix_length = std::wcslen(prefix);
    // A network path keeps one of its two leading separators after "UNC".
    const std::size_t skipped = network ? 1 : 0;
    const std::size_t total = prefix_length + length - skipped;
    if (total + 1 > capacity) {
        return 0;
    }
    std::wmemcpy(out, prefix, prefix_length);
    std::wmemmove(out + prefix_length, full + skipped, length - skipped);
    out[total] = L'\0';
    return total;
}

// The names of the full path in out[0, length) in their long form, where the whole path exists; as given
// otherwise. Returns the new length. A path longer than the system takes as it stands is looked up
// through its raw form, and the prefix taken off again.
std::size_t long_form_of_names(wchar_t* out, std::size_t length, std::size_t capacity) noexcept
{
    if (length <= longest_plain_path) {
        // In place.
        const DWORD long_length = ::GetLongPathNameW(out, out, static_cast<DWORD>(capacity));
        return long_length != 0 && long_length < capacity ? long_length : length;
    }
    wchar_t raw[normalised_path_capacity + 8];
    const std::size_t raw_length = with_raw_prefix(out, length, raw, sizeof raw / sizeof raw[0]);
    if (raw_length == 0) {
        return length;
    }
    wchar_t found[normalised_path_capacity + 8];
    const DWORD found_length = ::GetLongPathNameW(raw, found, sizeof found / sizeof found[0]);
    if (found_length == 0 || found_length >= sizeof found / sizeof found[0]) {
        return length;
    }
    const std::wstring_view long_form(found, found_length);
    std::size_t at = 0;
    std::size_t written = 0;
    if (starts_with(long_form, L"\\\\?\\UNC\\")) {
        at = 8;
        if (capacity < 2) {
            return length;
        }
        out[written++] = L'\\';
        out[written++] = L'\\';
    } else if (starts_with(long_form, L"\\\\?\\")) {
        at = 4;
    }
    if (written + (found_length - at) + 1 > capacity) {
        return length;
    }
    std::wmemcpy(out + written, found + at, found_length - at);
    written += found_length - at;
    out[written] = L'\0';
    return written;
}

// NtQueryObject's class for the name the object manager keeps for an object.
constexpr int object_name_information = 1;

// The system's final path of an open file ("\\?\X:\..." or "\\?\UNC\..."), written into out; its length,
// or 0 when it cannot be told, with the reason in error. Wine's GetFinalPathNameByHandleW gives up with ERROR_MORE_DATA
// on a path longer than about 265 characters whatever the buffer; only then is the name the object manager keeps for
// the file read instead, and used only in the drive form ("\??\X:\...") that the system's call would have turned into
// the same final path.
DWORD final_path_of(HANDLE file, wchar_t* out, DWORD capacity, DWORD& error) noexcept
{
    const DWORD length = ::GetFinalPathNameByHandleW(file, out, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    error = length == 0 ? ::GetLastError() : ERROR_SUCCESS;
    if (length == 0 && error == ERROR_SUCCESS) {
        error = ERROR_INVALID_FUNCTION;
    }
    if (length != 0 || error != ERROR_MORE_DATA) {
        if (length >= capacity) {
            error = ERROR_FILENAME_EXCED_RANGE;
            return 0;
        }
        return length;
    }
    // From here on, a name that cannot be read is one too long for the system's call.
    error = ERROR_FILENAME_EXCED_RANGE;
    using query_object = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto query =
        ntdll == nullptr
            ? nullptr
            : reinterpret_cast<query_object>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryObject")));
    if (query == nullptr) {
        return 0;
    }
    struct name_information {
        USHORT length; // in bytes
        USHORT maximum_length;
        const wchar_t* buffer;
    };
    alignas(name_information) BYTE name[sizeof(name_information) + normalised_path_capacity * sizeof(wchar_t)];
    ULONG returned = 0;
    if (query(file, object_name_information, name, sizeof name, &returned) != 0) {
        return 0;
    }
    const auto* info = reinterpret_cast<const name_information*>(name);
    const std::wstring_view found(info->buffer, info->length / sizeof(wchar_t));
    if (found.size() < 7 || !starts_with(found, L"\\??\\") || !is_drive_letter(found[4]) || found[5] != L':' ||
        found[6] != L'\\' || found.size() + 1 > capacity) {
        return 0;
    }
    std::wmemcpy(out, L"\\\\?\\", 4);
    std::wmemcpy(out + 4, found.data() + 4, found.size() - 4);
    out[found.size()] = L'\0';
    error = ERROR_SUCCESS;
    return static_cast<DWORD>(found.size());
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
        length = long_form_of_names(out, length, capacity);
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

std::size_t path_to_open(const wchar_t* path, wchar_t* out, std::size_t capacity) noexcept
{
    wchar_t full[normalised_path_capacity];
    std::size_t length = normalise_path(path, false, full, normalised_path_capacity);
    if (length == 0) {
        return 0;
    }
    // Runs of separators are made one (after the two that begin a network path): the raw form would take
    // the empty name between two of them as a name.
    std::size_t kept = full[0] == L'\\' && full[1] == L'\\' ? 2 : 0;
    for (std::size_t at = kept; at < length; ++at) {
        if (full[at] != L'\\' || kept == 0 || full[kept - 1] != L'\\') {
            full[kept++] = full[at];
        }
    }
    length = kept;
    full[length] = L'\0';
    // Only a drive's path or a server's has a raw form; a device's ("\\.\") is given as it stands.
    const bool on_a_drive = length >= 3 && is_drive_letter(full[0]) && full[1] == L':' && full[2] == L'\\';
    const bool on_a_server = length >= 3 && full[0] == L'\\' && full[1] == L'\\' && full[2] != L'.' && full[2] != L'?';
    if (length > longest_plain_path && (on_a_drive || on_a_server)) {
        return with_raw_prefix(full, length, out, capacity);
    }
    if (length + 1 > capacity) {
        return 0;
    }
    std::wmemcpy(out, full, length + 1);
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

DWORD final_path_check(HANDLE file, const wchar_t* path) noexcept
{
    wchar_t final_path[normalised_path_capacity];
    DWORD error = ERROR_SUCCESS;
    const DWORD final_length = final_path_of(file, final_path, normalised_path_capacity, error);
    if (final_length == 0) {
        return error;
    }
    wchar_t found[normalised_path_capacity];
    wchar_t asked[normalised_path_capacity];
    const std::size_t found_length = normalise_path(final_path, false, found, normalised_path_capacity);
    std::size_t asked_length = normalise_path(path, false, asked, normalised_path_capacity);
    if (found_length == 0 || asked_length == 0) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    // Long names are looked up only when the names differ: it costs a look at every folder on the way.
    if (!same_normalised_path({found, found_length}, {asked, asked_length})) {
        asked_length = normalise_path(path, true, asked, normalised_path_capacity);
        if (asked_length == 0) {
            return ERROR_FILENAME_EXCED_RANGE;
        }
        if (!same_normalised_path({found, found_length}, {asked, asked_length})) {
            return path_differs_error;
        }
    }
    return ERROR_SUCCESS;
}

bool final_path_is(HANDLE file, const wchar_t* path) noexcept
{
    return final_path_check(file, path) == ERROR_SUCCESS;
}

DWORD open_named_place(const wchar_t* path, unique_file& place) noexcept
{
    place.reset();
    wchar_t target[normalised_path_capacity + 8];
    if (path_to_open(path, target, sizeof target / sizeof target[0]) == 0) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    unique_file file(::CreateFileW(target, place_access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr));
    if (!file) {
        return ::GetLastError();
    }
    const DWORD checked = final_path_check(file.get(), target);
    if (checked != ERROR_SUCCESS) {
        return checked;
    }
    place = std::move(file);
    return ERROR_SUCCESS;
}

} // namespace ks
