#include "localisation/resource_stream.h"

#include "localisation/language.h"
#include "platform/resource_bytes.h"

namespace ks {

imemstream load_resource_stream(WORD type, WORD id)
{
    const resource_bytes found = find_in_resource_modules(
        [&](HMODULE module) { return find_resource_bytes(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id)); });
    if (!found) {
        return imemstream();
    }
    return imemstream(static_cast<const char*>(found.data), found.size);
}

} // namespace ks
