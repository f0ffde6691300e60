#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

#include <string>

// Deleting a file or folder at the next restart, and whether a place is safe to mark for it. The deletion
// at restart runs as the system before anyone logs on and follows whatever links a folder holds by then,
// so a place is marked only where nobody but the system and the administrators can change it in between.
//
// The security functions of advapi32 used here are bound by name at run time, as the others are
// (platform/security.h); when one cannot be had, a place counts as changeable.

namespace ks {

// The rights that let their holder change a place, as others_can_change below weighs them.
ACCESS_MASK change_rights(bool folder) noexcept;

// Whether a security descriptor lets anyone but the system, the Administrators group and TrustedInstaller
// hold any of rights, weighed as others_can_change below weighs its rights (the owner, generic rights,
// inherit-only, deny and unreadable entries alike).
bool others_hold_rights(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights) noexcept;

// The same for the place an open handle names, read as others_can_change_place reads it.
bool others_hold_rights_on_place(HANDLE place, ACCESS_MASK rights) noexcept;

// Whether a security descriptor lets anyone but the system (S-1-5-18), the Administrators group
// (S-1-5-32-544) and TrustedInstaller (S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)
// change the object or, for a folder, what it holds:
// - "Change" is: delete or rename the object (DELETE), change its access list or owner (WRITE_DAC,
//   WRITE_OWNER); for a folder also create files or folders in it (FILE_ADD_FILE, FILE_ADD_SUBDIRECTORY)
//   and delete or rename what it holds (FILE_DELETE_CHILD); for a file also write it (FILE_WRITE_DATA,
//   FILE_APPEND_DATA). Generic rights in an entry's mask count as the file generic mapping gives them
//   (GENERIC_WRITE, GENERIC_ALL).
// - Any allow entry (ACCESS_ALLOWED_ACE_TYPE, and the object and callback allow kinds) that grants any of
//   those rights to a SID other than the three → true. An inherit-only entry (INHERIT_ONLY_ACE) does not
//   apply to the object itself and is skipped. Deny entries are not weighed: a grant that a deny would
//   cancel still counts, so the answer errs toward "can change". An entry of a kind that cannot be read
//   (the compound allow kind, a kind unknown here, one that does not fit its list) counts as granting
//   everything to somebody else.
// - No access list (a null DACL, or none in the descriptor) → true. An owner that is not one of the three
//   → true, as an owner can always rewrite the access list; no owner → true. A null or invalid descriptor
//   → true.
// - CREATOR OWNER and OWNER RIGHTS entries that apply to the object count like any other SID.
// - The running user's own SID is not one of the three, even when that user is an administrator: the
//   user's programs that run without elevation carry the same SID, so a folder that grants the user
//   write access (the user's profile) counts as changeable.
// Never raises.
bool others_can_change(PSECURITY_DESCRIPTOR descriptor, bool folder) noexcept;

// The same for the place an open file or folder handle names, its owner and access list read with
// GetSecurityInfo; a descriptor that cannot be read counts as changeable. A handle opened without
// READ_CONTROL (open_named_place's) is reopened through itself with that right to read them. (Its name
// differs from the one above because a HANDLE and a PSECURITY_DESCRIPTOR are both void pointers.)
bool others_can_change_place(HANDLE place, bool folder) noexcept;

// Marks path for deletion at the next restart (MoveFileExW with no new name and
// MOVEFILE_DELAY_UNTIL_REBOOT): 0 or the Windows error. A path that does not name one place by itself
// (names_one_place) is not marked: ERROR_BAD_PATHNAME. Whether the place is one that nobody else can
// change is the caller's question (others_can_change_place).
DWORD mark_for_deletion_at_restart(const wchar_t* path) noexcept;

// The path to mark for deletion at the next restart for a place that was checked, read from its open
// handle (any access; it is reopened through itself): not the name a caller spelled, which may be a short
// name or lead elsewhere by the time the system deletes. A file is first renamed, through the handle, to a
// fresh name in its own folder, so that the name it had is free again for whatever is placed there before
// the restart (a reinstall's own file); where that cannot be done (a file held open without sharing
// deletion), and for a folder, it is the handle's final path. Empty when neither can be had.
std::wstring restart_deletion_path(HANDLE checked, bool folder);

// What restart_deletion_path gives, with what it takes to undo a rename: when the file was renamed, the
// path it had and the handle that renamed it (which follows the file to its new name); both empty
// otherwise.
struct restart_target {
    std::wstring path;
    std::wstring former_path;
    unique_file renamer;
};
restart_target restart_deletion_target(HANDLE checked, bool folder);

// Gives a file renamed for its mark its former path back, through the handle that renamed it, when it
// could not be marked after all: a file that stays stays by the name the log, its user and a second run
// know. The target then names that path again. False when there was no rename, or it cannot be undone
// (something took the name meanwhile: the file keeps the fresh one).
bool restore_name(restart_target& target) noexcept;

namespace details {

// Reads the owner and the access list of the place an open handle names (reopening it through itself
// with READ_CONTROL when the handle lacks that right). 0 with the descriptor in place, or the Windows
// error with none.
DWORD read_place_security(HANDLE place, unique_hlocal& descriptor) noexcept;

} // namespace details

} // namespace ks
