/*
 * Walks a path upward name by name, opening each level and asking the caller's access_answer
 * whether others hold rights there, until the volume's root or a given top is reached. Paths are
 * normalised first, because root_length and folder_above cut them as text and look for backslashes
 * only. fixed_up_to_root and open_administrators_place refuse links through open_unlinked_place,
 * while administrators_final_folder climbs a path that contains them and then hands its target to
 * fixed_up_to_root. A step that fails gives false or an empty result.
 */
#include "platform/place_trust.h"

#include "platform/path_identity.h"
#include "platform/restart_deletion.h"

#include <cstddef>

namespace ks {

namespace {

// The length of the volume's root at the start of a normalised path: "C:\" or "\\server\share"; 0 when
// the path starts with neither.
std::size_t root_length(const std::wstring& path)
{
    if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && path[2] == L'\\') {
        return 3;
    }
    if (path.size() < 5 || path[0] != L'\\' || path[1] != L'\\') {
        return 0;
    }
    const std::size_t server_end = path.find(L'\\', 2);
    if (server_end == std::wstring::npos || server_end == 2 || server_end + 1 >= path.size()) {
        return 0;
    }
    // "\\server\share\x" gives 14, leaving out the separator after the share, whereas the 3 of
    // "C:\" includes it: both are the lengths of the roots in normalised form.
    const std::size_t share_end = path.find(L'\\', server_end + 1);
    return share_end == std::wstring::npos ? path.size() : share_end;
}

// The folder that holds a normalised place below the root of root_length units.
std::wstring folder_above(const std::wstring& place, std::size_t root)
{
    const std::size_t last = place.find_last_of(L'\\');
    // With root 3, "C:\App" has its last separator at 2 and yields "C:\" rather than "C:";
    // "C:\App\bin" is cut at 6 to "C:\App".
    if (last == std::wstring::npos || last < root) {
        return place.substr(0, root);
    }
    return place.substr(0, last);
}

// Opens a folder to be looked at, the link at its end itself (follow false) or what it leads to.
unique_file open_folder_to_look_at(const std::wstring& path, bool follow) noexcept
{
    return unique_file{::CreateFileW(
        path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr)};
}

// The final path of an open handle, normalised; empty when it cannot be read.
std::wstring final_path_of_handle(HANDLE place)
{
    std::wstring final_path(normalised_path_capacity, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(place, final_path.data(), normalised_path_capacity,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // When the buffer is too small the call returns the size needed, not 0, so both ends of the
    // range have to be ruled out.
    if (length == 0 || length >= normalised_path_capacity) {
        return {};
    }
    final_path.resize(length);
    return normalised_path(final_path, false);
}

} // namespace

unique_file open_unlinked_place(const std::wstring& path, bool folder) noexcept
{
    unique_file opened{::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    BY_HANDLE_FILE_INFORMATION information{};
    if (!opened || !::GetFileInformationByHandle(opened.get(), &information)) {
        return {};
    }
    const bool opened_folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The attribute shows only a link at the end of the path; the final path also reveals one
    // higher up, which the open has followed.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || opened_folder != folder ||
        !final_path_is(opened.get(), path.c_str())) {
        return {};
    }
    return opened;
}

bool fixed_up_to_root(const std::wstring& folder, const access_answer& others_hold)
{
    std::wstring place = normalised_path(folder);
    const std::size_t root = root_length(place);
    // Normalising has already made a relative path full, so names_one_place must look at folder as
    // it was given. An empty std::function would throw when called.
    if (!others_hold || !names_one_place(folder) || root == 0) {
        return false;
    }
    unique_file current = open_unlinked_place(place, true);
    if (!current) {
        return false;
    }
    // For "C:\App\bin" the rounds judge bin with App as its parent, then App with "C:\". The root
    // is judged only as a parent, so a folder that is the root passes once it opens.
    while (place.size() > root) {
        if (others_hold(current.get(), replace_rights_on_folder)) {
            return false;
        }
        std::wstring above = folder_above(place, root);
        unique_file holder = open_unlinked_place(above, true);
        if (!holder || others_hold(holder.get(), replace_rights_on_parent)) {
            return false;
        }
        place = std::move(above);
        // Handing the handle on makes the next round judge the same object that was just judged as
        // a parent, not a second open of its path.
        current = std::move(holder);
    }
    return true;
}

unique_file open_administrators_place(const std::wstring& path, bool folder, const std::wstring& top,
                                      const access_answer& others_hold)
{
    const std::wstring limit = normalised_path(top);
    std::wstring place = normalised_path(path);
    if (!others_hold || !names_one_place(path) || !names_one_place(top) || limit.empty() || place.empty() ||
        !normalised_path_within(place, limit)) {
        return {};
    }
    const std::size_t root = root_length(limit);
    unique_file checked;
    bool is_folder = folder;
    for (;;) {
        unique_file opened = open_unlinked_place(place, is_folder);
        if (!opened || others_hold(opened.get(), change_rights(is_folder))) {
            return {};
        }
        // Only the first round's handle, the place asked for, is kept for the caller; those of the
        // levels above close with their round.
        if (!checked) {
            checked = std::move(opened);
        }
        if (same_normalised_path(place, limit)) {
            break;
        }
        place = folder_above(place, root);
        is_folder = true;
        if (!normalised_path_within(place, limit)) {
            return {};
        }
    }
    if (!fixed_up_to_root(limit, others_hold)) {
        return {};
    }
    return checked;
}

std::wstring administrators_final_folder(const std::wstring& folder, const access_answer& others_hold)
{
    std::wstring place = normalised_path(folder);
    const std::size_t root = root_length(place);
    if (!others_hold || !names_one_place(folder) || root == 0) {
        return {};
    }
    const unique_file reached = open_folder_to_look_at(place, true);
    const std::wstring final_folder = reached ? final_path_of_handle(reached.get()) : std::wstring();
    if (final_folder.empty() || same_normalised_path(final_folder, place)) {
        return {};
    }
    while (place.size() > root) {
        // The link is judged here, not its target: whoever can replace it decides where the path
        // leads.
        const unique_file itself = open_folder_to_look_at(place, false);
        if (!itself || others_hold(itself.get(), replace_rights_on_folder)) {
            return {};
        }
        std::wstring above = folder_above(place, root);
        const unique_file holder = open_folder_to_look_at(above, true);
        if (!holder || others_hold(holder.get(), replace_rights_on_parent)) {
            return {};
        }
        place = std::move(above);
    }
    // The walk covered the names of the path as given; the folders above the target can be others
    // and need their own check.
    if (!fixed_up_to_root(final_folder, others_hold)) {
        return {};
    }
    return final_folder;
}

access_answer access_list_answer()
{
    return [](HANDLE place, ACCESS_MASK rights) { return others_hold_rights_on_place(place, rights); };
}

} // namespace ks
