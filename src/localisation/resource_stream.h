#pragma once

#include "platform/memory_stream.h"

#include <windows.h>

namespace ks {

// A stream over the bytes of a raw resource with a numeric type and id, read in place. It is looked up
// in the language's resource module, then in the executable itself. A resource that is missing, empty
// or cannot be loaded gives an empty stream; this never fails.
imemstream load_resource_stream(WORD type, WORD id);

} // namespace ks
