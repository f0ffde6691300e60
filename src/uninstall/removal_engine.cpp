#include "uninstall/removal_engine.h"

#include "platform/program_path.h"
#include "platform/unique_handle.h"
#include "product/product_identity.h"
#include "uninstall/uninstall_log.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace ks {

namespace {

bool is_separator(wchar_t c) noexcept
{
    return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c) noexcept
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// A path taken apart: root name ("C:" or "\\server", separators as backslashes), whether a root
// directory follows it, and the names between separators.
struct path_parts {
    std::wstring root_name;
    bool root_directory = false;
    std::vector<std::wstring_view> elements;
};

path_parts split_path(std::wstring_view path)
{
    path_parts parts;
    std::size_t at = 0;
    if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == L':') {
        parts.root_name.assign(path.substr(0, 2));
        at = 2;
    } else if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2])) {
        std::size_t end = 2;
        while (end < path.size() && !is_separator(path[end])) {
            ++end;
        }
        parts.root_name = L"\\\\";
        parts.root_name.append(path.substr(2, end - 2));
        at = end;
    }
    parts.root_directory = at < path.size() && is_separator(path[at]);
    while (at < path.size()) {
        while (at < path.size() && is_separator(path[at])) {
            ++at;
        }
        const std::size_t begin = at;
        while (at < path.size() && !is_separator(path[at])) {
            ++at;
        }
        if (at > begin) {
            parts.elements.push_back(path.substr(begin, at - begin));
        }
    }
    return parts;
}

bool equal_as_paths(const std::wstring& a, const std::wstring& b)
{
    const path_parts x = split_path(a);
    const path_parts y = split_path(b);
    return x.root_name == y.root_name && x.root_directory == y.root_directory && x.elements == y.elements;
}

// Volume serial number and 128-bit file identifier, as the file system reports them.
struct file_identity {
    ULONGLONG volume_serial_number;
    BYTE file_id[16];
};
static_assert(sizeof(file_identity) == 24, "the file system's identity of a file is 24 bytes");

// FileIdInfo, known to the headers only from Windows 8 on.
constexpr auto file_id_info_class = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

bool query_identity(const std::wstring& path, file_identity& identity)
{
    const unique_file file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) {
        return false;
    }
    std::memset(&identity, 0, sizeof identity);
    if (::GetFileInformationByHandleEx(file.get(), file_id_info_class, &identity, sizeof identity)) {
        return true;
    }
    // Before Windows 8 the same identity is built from the 32-bit serial and the 64-bit file index.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        return false;
    }
    identity.volume_serial_number = info.dwVolumeSerialNumber;
    const ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    std::memcpy(identity.file_id, &index, sizeof index);
    return true;
}

std::wstring absolute_path(const std::wstring& path)
{
    if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_separator(path[2])) {
        return path;
    }
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return path;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return path;
    }
    full.resize(length);
    return full;
}

// The root name followed by the names of the path with "." dropped and ".." taking out the name
// before it.
std::vector<std::wstring> normalised_elements(const std::wstring& path)
{
    const path_parts parts = split_path(path);
    std::vector<std::wstring> elements;
    if (!parts.root_name.empty()) {
        elements.push_back(parts.root_name);
    }
    const std::size_t first_name = elements.size();
    for (const std::wstring_view element : parts.elements) {
        if (element == L".") {
            continue;
        }
        if (element == L"..") {
            if (elements.size() > first_name) {
                elements.pop_back();
            }
            continue;
        }
        elements.emplace_back(element);
    }
    return elements;
}

bool equal_when_normalised(const std::wstring& a, const std::wstring& b)
{
    const std::vector<std::wstring> x = normalised_elements(absolute_path(a));
    const std::vector<std::wstring> y = normalised_elements(absolute_path(b));
    if (x.size() != y.size()) {
        return false;
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].size() != y[i].size() ||
            !::StrIsIntlEqualW(FALSE, x[i].c_str(), y[i].c_str(), static_cast<int>(x[i].size()))) {
            return false;
        }
    }
    return true;
}

bool delete_product_subkey()
{
    std::wstring name;
    try {
        name = product_key_name(application_code());
    } catch (const std::logic_error&) {
        // Without a valid product there is no subkey of ours to delete.
        return false;
    }
    unique_hkey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstall_key_path, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) {
        return false;
    }
    return ::SHDeleteKeyW(key.get(), name.c_str()) == ERROR_SUCCESS;
}

} // namespace

bool same_folder(const std::wstring& a, const std::wstring& b)
{
    if (equal_as_paths(a, b)) {
        return true;
    }
    file_identity x{};
    file_identity y{};
    if (query_identity(a, x) && query_identity(b, y)) {
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return equal_when_normalised(a, b);
}

bool uninstall_log::remove_entries(bool keep_private_parameters, int& own_folder_count)
{
    // The folder chain that still holds the running executable: its own folder first, then upward.
    wchar_t cursor[MAX_PATH] = {};
    const std::wstring program = own_program_path();
    program.copy(cursor, MAX_PATH - 1);
    ::PathRemoveFileSpecW(cursor);

    bool result = true;
    own_folder_count = 0;
    while (!entries.empty()) {
        const log_entry& entry = entries.back();
        if (entry.type == entry_folder) {
            if (!::RemoveDirectoryW(entry.path.c_str()) && same_folder(entry.path, cursor)) {
                ++own_folder_count;
                ::PathRemoveFileSpecW(cursor);
            }
        } else if (entry.type >= entry_file_first && entry.type <= entry_file_last) {
            const bool kept =
                entry.sub_kind == sub_kind_kept || (entry.sub_kind == sub_kind_private && keep_private_parameters);
            if (!kept) {
                ::SetFileAttributesW(entry.path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!::DeleteFileW(entry.path.c_str())) {
                    result = false;
                }
            }
        } else if (entry.type == entry_registration) {
            if (!delete_product_subkey()) {
                result = false;
            }
        }
        entries.pop_back();
    }
    return result;
}

} // namespace ks
