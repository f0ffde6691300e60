#pragma once

namespace ks {

// Makes the system folder the only place this process's later loads look in
// (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)). False where the system lacks the call or
// refuses it; load_system_library is safe there all the same. Raises nothing and allocates nothing, so
// that the removal helper, built without exceptions, shares it.
bool restrict_library_search_to_system_folder() noexcept;

// Makes the system folder this process's current folder. A process's current folder is held open, so
// that nobody can delete it while the process runs, and it is where a library loaded by bare name is
// looked for first: a program that removes folders, started from one of them by a script that changed
// into it, must not sit there. False when the system names no system folder or refuses the change.
bool make_system_folder_current() noexcept;

} // namespace ks
