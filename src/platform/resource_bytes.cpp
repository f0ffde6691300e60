#include "platform/resource_bytes.h"

namespace ks {

resource_bytes find_resource_bytes(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    const HRSRC info = ::FindResourceW(module, name, type);
    if (info == nullptr) {
        return {};
    }
    const DWORD size = ::SizeofResource(module, info);
    const HGLOBAL loaded = size == 0 ? nullptr : ::LoadResource(module, info);
    void* data = loaded == nullptr ? nullptr : ::LockResource(loaded);
    if (data == nullptr) {
        return {};
    }
    return {data, size};
}

} // namespace ks
