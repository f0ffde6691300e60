/*
 * Keeps a named mutex and, in owned_, whether it is held, so that it is released only when held.
 * Windows ties ownership to a thread: the thread that took the mutex must be the one that gives it
 * up or destroys the object.
 */
#include "platform/single_instance_mutex.h"

#include "platform/security.h"

namespace ks {

single_instance_mutex::single_instance_mutex(const std::wstring& name)
    : handle_(::CreateMutexW(nullptr, FALSE, name.c_str()))
{
    creation_error_ = ::GetLastError();
}

single_instance_mutex::~single_instance_mutex()
{
    give_up();
}

void single_instance_mutex::create(const std::wstring& name, bool initial_owner, bool global)
{
    // Released before the handle is closed, because closing a handle does not release the mutex.
    give_up();
    handle_.reset();
    if (global) {
        handle_ = create_global_mutex(initial_owner, name);
    } else {
        handle_.reset(::CreateMutexW(nullptr, initial_owner, name.c_str()));
    }
    // Still the create call's error, since closing handles and freeing the access list both
    // preserve it.
    creation_error_ = ::GetLastError();
    if (handle_ && initial_owner && creation_error_ == ERROR_ALREADY_EXISTS) {
        // Somebody else's mutex: taken only when it is free now, never waited for.
        try_acquire();
    } else {
        owned_ = handle_ && initial_owner;
    }
}

bool single_instance_mutex::try_acquire() noexcept
{
    const DWORD wait = ::WaitForSingleObject(handle_.get(), 0);
    // A null handle makes the wait fail, which leaves owned_ false.
    owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    return owned_;
}

void single_instance_mutex::give_up() noexcept
{
    if (owned_) {
        ::ReleaseMutex(handle_.get());
    }
    owned_ = false;
}

} // namespace ks
