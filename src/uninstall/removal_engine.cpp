#include "uninstall/removal_engine.h"

#include "platform/path_identity.h"
#include "platform/place_removal.h"
#include "platform/program_path.h"
#include "platform/unique_handle.h"
#include "product/product_identity.h"
#include "uninstall/uninstall_log.h"

#include <windows.h>
#include <shlwapi.h>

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

bool query_path_identity(const std::wstring& path, file_identity& identity)
{
    const unique_file file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file && query_identity(file.get(), identity);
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

DWORD delete_product_subkey()
{
    std::wstring name;
    try {
        name = product_key_name(application_code());
    } catch (const std::logic_error&) {
        // Without a valid product there is no subkey of ours to delete.
        return ERROR_INVALID_DATA;
    }
    unique_hkey key;
    const LSTATUS opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstall_key_path, 0, KEY_ALL_ACCESS, key.put());
    if (opened != ERROR_SUCCESS) {
        return static_cast<DWORD>(opened);
    }
    return static_cast<DWORD>(::SHDeleteKeyW(key.get(), name.c_str()));
}

// Files and folders are acted on only where the path names one place by itself and the system's final
// path of the opened place is that path: a program of the user may have put a link in a folder it can
// change, and this process deletes with administrator rights.
DWORD remove_folder_entry(const std::wstring& path)
{
    if (!names_one_place(path)) {
        return removal_error_not_one_place;
    }
    return remove_folder_in_place(path.c_str());
}

DWORD remove_file_entry(const std::wstring& path)
{
    if (!names_one_place(path)) {
        return removal_error_not_one_place;
    }
    return delete_file_in_place(path.c_str());
}

bool is_kept(const log_entry& entry, bool keep_private_parameters)
{
    return entry.sub_kind == sub_kind_kept || (entry.sub_kind == sub_kind_private && keep_private_parameters);
}

// What handling one entry gave: 0 when it is done (or there was nothing to do), otherwise the Windows
// error that left it in place.
DWORD remove_entry(const log_entry& entry, bool keep_private_parameters)
{
    if (entry.type == entry_folder) {
        return remove_folder_entry(entry.path);
    }
    if (entry.type >= entry_file_first && entry.type <= entry_file_last) {
        return is_kept(entry, keep_private_parameters) ? ERROR_SUCCESS : remove_file_entry(entry.path);
    }
    if (entry.type == entry_registration) {
        return delete_product_subkey();
    }
    return ERROR_SUCCESS;
}

bool is_file(const log_entry& entry)
{
    return entry.type >= entry_file_first && entry.type <= entry_file_last;
}

// A folder left for naming no single place, or for leading elsewhere, is not one of the program's own
// folders that it could not remove: those are removed later only when they are that folder.
bool left_untried(DWORD error)
{
    return error == removal_error_not_one_place || error == removal_error_path_differs;
}

} // namespace

bool same_folder(const std::wstring& a, const std::wstring& b)
{
    if (equal_as_paths(a, b)) {
        return true;
    }
    file_identity x{};
    file_identity y{};
    if (query_path_identity(a, x) && query_path_identity(b, y)) {
        return same_identity(x, y);
    }
    return equal_when_normalised(a, b);
}

removal_result removal_result_of(const log_entry& entry, bool keep_private_parameters, DWORD error)
{
    if ((is_file(entry) && is_kept(entry, keep_private_parameters)) || entry.type == entry_inert) {
        return removal_result::kept;
    }
    switch (error) {
    case ERROR_SUCCESS:
        return removal_result::removed;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return removal_result::absent;
    default:
        return removal_result::left;
    }
}

bool uninstall_log::remove_entries(bool keep_private_parameters, int& own_folder_count, const removal_observer& observe)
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
        const DWORD error = remove_entry(entry, keep_private_parameters);
        if (observe) {
            observe(entry, removal_result_of(entry, keep_private_parameters, error), error);
        }
        if (error != ERROR_SUCCESS) {
            if (entry.type != entry_folder) {
                result = false;
            } else if (!left_untried(error) && same_folder(entry.path, cursor)) {
                ++own_folder_count;
                ::PathRemoveFileSpecW(cursor);
            }
        }
        entries.pop_back();
    }
    return result;
}

} // namespace ks
