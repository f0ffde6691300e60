#include "platform/resource_stream.h"

#include "localisation/language.h"

namespace ks {

namespace {

imemstream stream_from_module(HMODULE module, WORD type, WORD id)
{
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (found == nullptr) {
        return imemstream();
    }
    const DWORD size = ::SizeofResource(module, found);
    HGLOBAL loaded = size == 0 ? nullptr : ::LoadResource(module, found);
    const void* data = loaded == nullptr ? nullptr : ::LockResource(loaded);
    if (data == nullptr) {
        return imemstream();
    }
    return imemstream(static_cast<const char*>(data), size);
}

} // namespace

imemstream load_resource_stream(WORD type, WORD id)
{
    HMODULE module = resource_module();
    HMODULE executable = ::GetModuleHandleW(nullptr);
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (found == nullptr && module != executable) {
        module = executable;
    }
    return stream_from_module(module, type, id);
}

} // namespace ks
