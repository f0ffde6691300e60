#pragma once

#include "platform/system_library.h"
#include "platform/unique_handle.h"

#include <windows.h>

#include <string>

namespace ks {

// The security functions of advapi32 are found by name on first use. A failure among them is raised as
// a plain HRESULT value (E_UNEXPECTED: no library; E_NOTIMPL: no such function; otherwise the HRESULT of
// the call's last error, E_FAIL when that error is 0).

// Whether the process (or the thread's impersonation token) belongs to the built-in Administrators
// group; a token that holds the group for deny only does not. Never raises: when the membership test
// cannot run, an access check against a descriptor that grants the group decides, and a failing
// access check answers false.
bool is_user_administrator() noexcept;

// "Global\" + name, created or opened with an access list that gives Everyone all access, handles not
// inheritable. The last error is the create call's (ERROR_ALREADY_EXISTS when it opened an existing
// object); when the access list cannot be built nothing is created and the last error is
// ERROR_CAN_NOT_COMPLETE.
unique_handle create_global_mutex(bool initial_owner, const std::wstring& name);
unique_handle create_global_semaphore(LONG initial_count, LONG maximum_count, const std::wstring& name);

namespace details {

// The HRESULT raised for the last error of a failed call.
HRESULT hresult_from_last_error(DWORD error) noexcept;

// Finds a function of a library by name as the security functions are found in advapi32: raises
// E_UNEXPECTED when the library cannot be had and E_NOTIMPL when it lacks the function.
FARPROC find_function(system_library& library, const char* name);

// The two ways is_user_administrator decides; each raises an HRESULT when it cannot run.
bool administrator_by_membership();
bool administrator_by_access_check();

// is_user_administrator with the membership test passed in.
using membership_test = bool (*)();
bool is_user_administrator(membership_test membership) noexcept;

// The object security of the global objects: Everyone with the given access.
unique_handle create_global_object(const std::wstring& name, ACCESS_MASK all_access, bool mutex, bool initial_owner,
                                   LONG initial_count, LONG maximum_count);

} // namespace details

} // namespace ks
