#include "platform/single_instance_mutex.h"

namespace ks {

single_instance_mutex::single_instance_mutex(const std::wstring& name)
    : handle_(::CreateMutexW(nullptr, FALSE, name.c_str()))
{
}

single_instance_mutex::~single_instance_mutex()
{
    if (owned_) {
        ::ReleaseMutex(handle_.get());
    }
}

bool single_instance_mutex::try_acquire() noexcept
{
    const DWORD wait = ::WaitForSingleObject(handle_.get(), 0);
    owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    return owned_;
}

void single_instance_mutex::give_up() noexcept
{
    ::ReleaseMutex(handle_.get());
    owned_ = false;
}

} // namespace ks
