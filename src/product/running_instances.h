#pragma once

#include "platform/instance_counter.h"

#include <string>

namespace ks {

// The machine-wide objects shared with the product's own programs carry the application id in their
// names; these are the names without the "Global\" prefix.
extern const wchar_t application_lock_suffix[];
extern const wchar_t instance_counter_suffix[];

// Application id + suffix. The id is resolved first when nothing has resolved it yet: an empty id would
// give every family the same objects. Raises std::logic_error("logic error") if it stays empty.
std::wstring application_object_name(const wchar_t* suffix);

// This process's running-instance counter; the first call creates the semaphore and registers the
// process, and the process end takes the count back.
instance_counter& process_instance_counter();

// The number of running processes of the family, this one included (0 when nothing could be counted).
LONG count_instances();

} // namespace ks
