#include "platform/restart_deletion.h"

#include "platform/path_identity.h"
#include "platform/program_path.h"
#include "platform/random_source.h"
#include "platform/security.h"
#include "platform/system_library.h"

#include <aclapi.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <vector>

namespace ks {

namespace {

// The identifiers that may change a place marked for deletion at restart, as they lie in memory:
// revision 1, the count of sub-authorities, the authority NT (5) in six big-endian bytes, then the
// sub-authorities.
struct trusted_sid {
    BYTE sub_authority_count;
    DWORD sub_authorities[6];
};
constexpr trusted_sid trusted_sids[] = {
    {1, {SECURITY_LOCAL_SYSTEM_RID}},                                          // S-1-5-18
    {2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}},               // S-1-5-32-544
    {6, {80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u}}, // TrustedInstaller
};
static_assert(SID_REVISION == 1, "a SID of revision 1");

// The rights that change a place (see the header).
constexpr ACCESS_MASK object_change_rights = DELETE | WRITE_DAC | WRITE_OWNER;
constexpr ACCESS_MASK folder_change_rights =
    object_change_rights | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
constexpr ACCESS_MASK file_change_rights = object_change_rights | FILE_WRITE_DATA | FILE_APPEND_DATA;

system_library& security_library()
{
    static system_library advapi32(L"advapi32.dll");
    return advapi32;
}

// The function of advapi32 of that name; raises a plain HRESULT when it cannot be had.
template <typename Fn> Fn security_function(const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(details::find_function(security_library(), name)));
}

// Whether the SID at sid, within room bytes, is one of the trusted ones. A SID that does not fit its
// room, or is no SID of revision 1, is nobody's: not trusted.
bool is_trusted_sid(const BYTE* sid, std::size_t room) noexcept
{
    constexpr std::size_t header = 8; // revision, count, six bytes of authority
    if (sid == nullptr || room < header || sid[0] != SID_REVISION) {
        return false;
    }
    const BYTE count = sid[1];
    if (count > SID_MAX_SUB_AUTHORITIES || room < header + count * sizeof(DWORD)) {
        return false;
    }
    constexpr BYTE nt_authority[6] = {0, 0, 0, 0, 0, 5};
    if (std::memcmp(sid + 2, nt_authority, sizeof nt_authority) != 0) {
        return false;
    }
    for (const trusted_sid& trusted : trusted_sids) {
        if (trusted.sub_authority_count != count) {
            continue;
        }
        bool same = true;
        for (BYTE i = 0; i < count && same; ++i) {
            DWORD sub_authority = 0;
            std::memcpy(&sub_authority, sid + header + i * sizeof(DWORD), sizeof sub_authority);
            same = sub_authority == trusted.sub_authorities[i];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

// An entry's mask with its generic rights as files define them.
ACCESS_MASK map_generic_file_rights(ACCESS_MASK mask) noexcept
{
    if ((mask & GENERIC_READ) != 0) {
        mask |= FILE_GENERIC_READ;
    }
    if ((mask & GENERIC_WRITE) != 0) {
        mask |= FILE_GENERIC_WRITE;
    }
    if ((mask & GENERIC_EXECUTE) != 0) {
        mask |= FILE_GENERIC_EXECUTE;
    }
    if ((mask & GENERIC_ALL) != 0) {
        mask |= FILE_ALL_ACCESS;
    }
    return mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// Whether one entry of size bytes, read from ace, lets somebody other than the trusted ones change the
// place with any of rights.
bool entry_lets_others_change(const BYTE* ace, std::size_t size, ACCESS_MASK rights) noexcept
{
    ACE_HEADER header{};
    std::memcpy(&header, ace, sizeof header);
    if ((header.AceFlags & INHERIT_ONLY_ACE) != 0) {
        return false;
    }
    // Where the mask ends: every allow kind read here starts with the header and the mask.
    constexpr std::size_t mask_end = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
    std::size_t sid_offset = 0;
    switch (header.AceType) {
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        return false;
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
        sid_offset = mask_end;
        break;
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
        // The mask, then flags that say which of the two optional GUIDs follow, then the SID.
        if (size < mask_end + sizeof(DWORD)) {
            return true;
        }
        DWORD flags = 0;
        std::memcpy(&flags, ace + mask_end, sizeof flags);
        sid_offset = mask_end + sizeof(DWORD);
        if ((flags & ACE_OBJECT_TYPE_PRESENT) != 0) {
            sid_offset += sizeof(GUID);
        }
        if ((flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) != 0) {
            sid_offset += sizeof(GUID);
        }
        break;
    }
    default:
        return true;
    }
    if (size < sid_offset) {
        return true;
    }
    ACCESS_MASK mask = 0;
    std::memcpy(&mask, ace + sizeof(ACE_HEADER), sizeof mask);
    if ((map_generic_file_rights(mask) & rights) == 0) {
        return false;
    }
    return !is_trusted_sid(ace + sid_offset, size - sid_offset);
}

// Whether any entry of an access list lets others change the place; a list whose entries do not fit it
// counts as letting them.
bool list_lets_others_change(const ACL* acl, ACCESS_MASK rights) noexcept
{
    if (acl->AclRevision < MIN_ACL_REVISION || acl->AclRevision > MAX_ACL_REVISION || acl->AclSize < sizeof(ACL)) {
        return true;
    }
    const BYTE* const bytes = reinterpret_cast<const BYTE*>(acl);
    const std::size_t end = acl->AclSize;
    std::size_t offset = sizeof(ACL);
    for (WORD i = 0; i < acl->AceCount; ++i) {
        if (end - offset < sizeof(ACE_HEADER)) {
            return true;
        }
        ACE_HEADER header{};
        std::memcpy(&header, bytes + offset, sizeof header);
        if (header.AceSize < sizeof(ACE_HEADER) || header.AceSize > end - offset) {
            return true;
        }
        if (entry_lets_others_change(bytes + offset, header.AceSize, rights)) {
            return true;
        }
        offset += header.AceSize;
    }
    return false;
}

bool descriptor_lets_others_have(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights)
{
    const auto is_valid = security_function<decltype(&::IsValidSecurityDescriptor)>("IsValidSecurityDescriptor");
    const auto get_owner = security_function<decltype(&::GetSecurityDescriptorOwner)>("GetSecurityDescriptorOwner");
    const auto get_dacl = security_function<decltype(&::GetSecurityDescriptorDacl)>("GetSecurityDescriptorDacl");
    if (!is_valid(descriptor)) {
        return true;
    }
    PSID owner = nullptr;
    BOOL owner_defaulted = FALSE;
    if (!get_owner(descriptor, &owner, &owner_defaulted) || owner == nullptr) {
        return true;
    }
    // The descriptor's owner is a valid SID, so it fits the largest room a SID can take.
    if (!is_trusted_sid(static_cast<const BYTE*>(owner), SECURITY_MAX_SID_SIZE)) {
        return true;
    }
    BOOL present = FALSE;
    PACL acl = nullptr;
    BOOL acl_defaulted = FALSE;
    if (!get_dacl(descriptor, &present, &acl, &acl_defaulted) || !present || acl == nullptr) {
        return true;
    }
    return list_lets_others_change(acl, rights);
}

DWORD read_security(HANDLE place, unique_hlocal& descriptor)
{
    const auto get_security_info = security_function<decltype(&::GetSecurityInfo)>("GetSecurityInfo");
    PSECURITY_DESCRIPTOR read = nullptr;
    const DWORD error = get_security_info(place, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, nullptr, nullptr, &read);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    descriptor.reset(read);
    return descriptor ? ERROR_SUCCESS : ERROR_INVALID_SECURITY_DESCR;
}

// The final path of an open handle, normalised (without "\\?\"); empty when it cannot be read.
std::wstring final_path_of(HANDLE place)
{
    std::vector<wchar_t> final_path(normalised_path_capacity);
    const DWORD length = ::GetFinalPathNameByHandleW(place, final_path.data(), normalised_path_capacity,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= normalised_path_capacity) {
        return {};
    }
    return normalised_path(std::wstring(final_path.data(), length), false);
}

// Renames a place through a handle with the right to, to a path that nothing holds yet.
bool rename_to(HANDLE renamer, const std::wstring& path)
{
    // The structure's fixed part, then the name.
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
    auto* const rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, path.c_str(), path.size() * sizeof(wchar_t));
    return ::SetFileInformationByHandle(renamer, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != FALSE;
}

// Renames an open file, through itself, to a fresh name in its own folder: the target with the new path,
// the handle that renamed it and the path it had; the path alone when the file cannot be renamed.
restart_target rename_in_place(HANDLE place, const std::wstring& current)
{
    restart_target target;
    target.path = current;
    unique_file renamer(::ReOpenFile(place, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    const std::wstring folder = folder_part(current);
    if (!renamer || folder.empty()) {
        return target;
    }
    const std::wstring fresh = unique_path_in(folder, L"~ks%%%%%%%%.del");
    if (fresh.empty() || !rename_to(renamer.get(), fresh)) {
        return target;
    }
    std::wstring renamed = final_path_of(renamer.get());
    if (renamed.empty()) {
        // The new name cannot be read back to be marked: the file goes back to the name it had.
        rename_to(renamer.get(), current);
        return target;
    }
    target.path = std::move(renamed);
    target.former_path = current;
    target.renamer = std::move(renamer);
    return target;
}

} // namespace

restart_target restart_deletion_target(HANDLE checked, bool folder)
{
    restart_target target;
    target.path = final_path_of(checked);
    if (target.path.empty() || folder) {
        return target;
    }
    try {
        return rename_in_place(checked, target.path);
    } catch (const std::exception&) {
        // The folder could not be searched for a fresh name: the file keeps its name.
    }
    return target;
}

std::wstring restart_deletion_path(HANDLE checked, bool folder)
{
    return restart_deletion_target(checked, folder).path;
}

bool restore_name(restart_target& target) noexcept
{
    try {
        if (!target.renamer || target.former_path.empty() || !rename_to(target.renamer.get(), target.former_path)) {
            return false;
        }
    } catch (...) {
        return false;
    }
    target.path.swap(target.former_path);
    target.former_path.clear();
    target.renamer.reset();
    return true;
}

ACCESS_MASK change_rights(bool folder) noexcept
{
    return folder ? folder_change_rights : file_change_rights;
}

bool others_hold_rights(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights) noexcept
{
    if (descriptor == nullptr) {
        return true;
    }
    try {
        return descriptor_lets_others_have(descriptor, rights);
    } catch (...) {
        return true;
    }
}

bool others_can_change(PSECURITY_DESCRIPTOR descriptor, bool folder) noexcept
{
    return others_hold_rights(descriptor, change_rights(folder));
}

DWORD details::read_place_security(HANDLE place, unique_hlocal& descriptor) noexcept
{
    descriptor.reset();
    try {
        const DWORD error = read_security(place, descriptor);
        if (error != ERROR_ACCESS_DENIED) {
            return error;
        }
        // The same file object opened again through the handle, never by a path, so that it is the place
        // the caller holds.
        const unique_file reopened(::ReOpenFile(place, READ_CONTROL,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
        if (!reopened) {
            return ::GetLastError();
        }
        return read_security(reopened.get(), descriptor);
    } catch (HRESULT raised) {
        // The binding raises only for a missing library or a missing function.
        return raised == E_UNEXPECTED ? ERROR_MOD_NOT_FOUND : ERROR_PROC_NOT_FOUND;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool others_hold_rights_on_place(HANDLE place, ACCESS_MASK rights) noexcept
{
    unique_hlocal descriptor;
    if (details::read_place_security(place, descriptor) != ERROR_SUCCESS) {
        return true;
    }
    return others_hold_rights(descriptor.get(), rights);
}

bool others_can_change_place(HANDLE place, bool folder) noexcept
{
    return others_hold_rights_on_place(place, change_rights(folder));
}

DWORD mark_for_deletion_at_restart(const wchar_t* path) noexcept
{
    if (path == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // The system would make a relative path full from this process's current folder, and mark that.
    if (!names_one_place(path)) {
        return ERROR_BAD_PATHNAME;
    }
    if (::MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        return ERROR_SUCCESS;
    }
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_CAN_NOT_COMPLETE;
}

} // namespace ks
