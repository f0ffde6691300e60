#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

#include <functional>
#include <string>

// Whether a place is one that only an administrator could have put where it is, or changed since: asked
// before an elevated run trusts a file it did not write, and before it hands a path to the deletion that
// the system carries out at the next restart. A place qualifies when nobody but the system, the
// Administrators group and TrustedInstaller can change it or the folders on the way down to it, and
// nobody else can delete, rename or replace any folder above those, up to the volume's root: a user who
// could rename a folder on the way could put a link of their own in its place.

namespace ks {

// Whether anyone but the system, the Administrators group and TrustedInstaller holds any of rights on an
// open place. The program reads the place's owner and access list (others_hold_rights_on_place).
using access_answer = std::function<bool(HANDLE place, ACCESS_MASK rights)>;

// The rights that let their holder delete, rename or replace a folder: on the folder itself, and on the
// folder that holds it (deleting or renaming what it holds). Taking ownership or rewriting the access
// list of either leads to the same.
constexpr ACCESS_MASK replace_rights_on_folder = DELETE | WRITE_DAC | WRITE_OWNER;
constexpr ACCESS_MASK replace_rights_on_parent = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;

// Opens the place path names only to be looked at (its owner, access list and attributes), sharing
// everything, so that a file another program holds opens too; a link at the end is opened itself. Returns
// the handle when the place is of the kind meant (a folder or not), is no link and its final path is
// path itself; otherwise an empty handle.
unique_file open_unlinked_place(const std::wstring& path, bool folder) noexcept;

// Whether nobody but the three could delete, rename or replace folder or any folder above it, up to the
// volume's root: each folder on the way is opened with open_unlinked_place, others hold none of
// replace_rights_on_folder on it and none of replace_rights_on_parent on the folder above. Creating
// folders beside one on the way (a drive's root lets users do that) changes nothing on the way. False
// for a path that does not name one place by itself and for a folder on the way that cannot be opened.
bool fixed_up_to_root(const std::wstring& folder, const access_answer& others_hold);

// The place path names, opened to be looked at, when only an administrator could have placed it there:
// path lies within top (or is top), every level from the place up to top, top included, opens with
// open_unlinked_place and others hold none of change_rights on it, and top is fixed_up_to_root. An empty
// handle otherwise. The handle is the place that was checked: act through it, not through the path.
unique_file open_administrators_place(const std::wstring& path, bool folder, const std::wstring& top,
                                      const access_answer& others_hold);

// The final path of an installation folder that its path reaches through links at or above it (a folder
// moved to another drive and joined back, a volume mounted in a folder), when only an administrator could
// have placed or swapped those links: for each folder of the path from the folder itself up to the
// volume's root, opened without following a link at its end, others hold none of
// replace_rights_on_folder, and on the folder above it, followed, none of replace_rights_on_parent; and
// the final path is fixed_up_to_root. Empty when the path leads to itself, when its final path cannot be
// read, and when any of that fails: the path is then judged as it stands.
std::wstring administrators_final_folder(const std::wstring& folder, const access_answer& others_hold);

// The answer the program gives: the place's owner and access list read (others_hold_rights_on_place).
access_answer access_list_answer();

} // namespace ks
