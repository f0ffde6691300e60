#pragma once

namespace ks {

// Makes the system folder the only place this process's later loads look in
// (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)). False where the system lacks the call or
// refuses it; load_system_library is safe there all the same. Raises nothing and allocates nothing, so
// that the removal helper, built without exceptions, shares it.
bool restrict_library_search_to_system_folder() noexcept;

} // namespace ks
