#include "platform/gdi_handles.h"

namespace ks {

// As the other owners, each release keeps the caller's last error.

void details::gdi_object_traits::close(HGDIOBJ value) noexcept
{
    const DWORD error = ::GetLastError();
    ::DeleteObject(value);
    ::SetLastError(error);
}

window_dc::~window_dc()
{
    if (dc_ != nullptr) {
        const DWORD error = ::GetLastError();
        ::ReleaseDC(window_, dc_);
        ::SetLastError(error);
    }
}

} // namespace ks
