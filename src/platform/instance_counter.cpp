#include "platform/instance_counter.h"

#include "platform/security.h"

namespace ks {

instance_counter::instance_counter(const std::wstring& name) : handle_(create_global_semaphore(0, maximum_count, name))
{
    if (handle_ && ::ReleaseSemaphore(handle_.get(), 1, nullptr)) {
        held_ = 1;
    }
}

instance_counter::~instance_counter()
{
    if (held_ > 0) {
        LONG taken = 0;
        while (taken < held_ && ::WaitForSingleObject(handle_.get(), 0) == WAIT_OBJECT_0) {
            ++taken;
        }
        if (taken == held_) {
            held_ = 0;
        } else if (taken > 0) {
            // Leaves the semaphore as it was rather than half done.
            ::ReleaseSemaphore(handle_.get(), taken, nullptr);
        }
    } else if (held_ < 0) {
        if (::ReleaseSemaphore(handle_.get(), -held_, nullptr)) {
            held_ = 0;
        }
    }
}

LONG instance_counter::count_instances() noexcept
{
    LONG previous = 0;
    if (::ReleaseSemaphore(handle_.get(), 1, &previous)) {
        ::WaitForSingleObject(handle_.get(), 0);
    } else {
        previous = 0;
    }
    return previous;
}

} // namespace ks
