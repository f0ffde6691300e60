#include "platform/place_removal.h"

#include "platform/path_identity.h"
#include "platform/unique_handle.h"

namespace ks {

namespace {

DWORD delete_named_place(const wchar_t* path, place_kind kind) noexcept
{
    unique_file place;
    const DWORD error = open_named_place(path, place);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    return delete_opened_place(place.get(), kind);
}

} // namespace

DWORD delete_opened_place(HANDLE place, place_kind kind) noexcept
{
    FILE_BASIC_INFO before{};
    if (!::GetFileInformationByHandleEx(place, FileBasicInfo, &before, sizeof before)) {
        return ::GetLastError();
    }
    const bool is_folder = (before.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (kind == place_kind::file && is_folder) {
        return ERROR_ACCESS_DENIED;
    }
    if (kind == place_kind::folder && !is_folder) {
        return ERROR_DIRECTORY;
    }
    // Only the read-only bit stands in the way of a deletion, so the attributes are set only when it is
    // there, and only then is the right to change them asked for: through the same file object opened
    // again by its handle, never by the path. Times of 0 leave the file's times as they are.
    unique_file writer;
    if (kind == place_kind::file && (before.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        writer.reset(::ReOpenFile(place, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
    }
    FILE_BASIC_INFO normal{};
    normal.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    const bool cleared = writer && ::SetFileInformationByHandle(writer.get(), FileBasicInfo, &normal, sizeof normal);
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (::SetFileInformationByHandle(place, FileDispositionInfo, &disposition, sizeof disposition)) {
        return ERROR_SUCCESS;
    }
    const DWORD error = ::GetLastError();
    if (cleared) {
        FILE_BASIC_INFO restored{};
        restored.FileAttributes = before.FileAttributes;
        ::SetFileInformationByHandle(writer.get(), FileBasicInfo, &restored, sizeof restored);
    }
    return error;
}

DWORD delete_file_in_place(const wchar_t* path) noexcept
{
    return delete_named_place(path, place_kind::file);
}

DWORD remove_folder_in_place(const wchar_t* path) noexcept
{
    return delete_named_place(path, place_kind::folder);
}

} // namespace ks
