#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

#include <string>

namespace ks {

// A named mutex that one process at a time holds, and whether this process holds it now. The
// application lock is one; it is given back when the object ends.
class single_instance_mutex {
public:
    // No mutex: try_acquire answers false.
    single_instance_mutex() noexcept = default;
    // Creates the mutex, or opens it when it exists, in the session's namespace, without taking it.
    explicit single_instance_mutex(const std::wstring& name);
    ~single_instance_mutex();
    single_instance_mutex(const single_instance_mutex&) = delete;
    single_instance_mutex& operator=(const single_instance_mutex&) = delete;

    // Takes the mutex if it is free, without waiting; an abandoned mutex is taken too.
    bool try_acquire() noexcept;

    // Lets the mutex go for a while (another process may take it meanwhile); try_acquire takes it back.
    void give_up() noexcept;

    bool owned() const noexcept { return owned_; }
    HANDLE handle() const noexcept { return handle_.get(); }

private:
    unique_handle handle_;
    bool owned_ = false;
};

} // namespace ks
