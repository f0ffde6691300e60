/*
 * Raises a Windows error code as std::system_error in the system category.
 */
#include "platform/system_error.h"

namespace ks {

void throw_system_error(DWORD code, const char* what)
{
    throw std::system_error(static_cast<int>(code), std::system_category(), what);
}

} // namespace ks
