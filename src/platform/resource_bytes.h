#pragma once

#include <windows.h>

namespace ks {

// The bytes of one resource, read in place in the module's mapped image. Null data and size 0 when the
// module has no such resource, or when it is empty or cannot be loaded. Valid while the module is.
struct resource_bytes {
    void* data = nullptr;
    DWORD size = 0;

    explicit operator bool() const noexcept { return data != nullptr; }
};

resource_bytes find_resource_bytes(HMODULE module, LPCWSTR type, LPCWSTR name);

} // namespace ks
