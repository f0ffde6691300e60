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
    // Creates the mutex, or opens it when it exists, in the session's namespace with default security,
    // without taking it. Not for the application lock, which create() makes machine-wide.
    explicit single_instance_mutex(const std::wstring& name);
    ~single_instance_mutex();
    single_instance_mutex(const single_instance_mutex&) = delete;
    single_instance_mutex& operator=(const single_instance_mutex&) = delete;

    // Creates or opens the mutex in place of the one held so far (given back first): machine-wide
    // ("Global\" + name, open to everyone) when global, else in the session's namespace. Asking for
    // initial ownership of a mutex that already exists takes it only if it is free right now.
    void create(const std::wstring& name, bool initial_owner, bool global);

    // Takes the mutex if it is free, without waiting; an abandoned mutex is taken too.
    bool try_acquire() noexcept;

    // Lets the mutex go for a while, if this process holds it (another process may take it meanwhile);
    // try_acquire takes it back.
    void give_up() noexcept;

    bool owned() const noexcept { return owned_; }
    HANDLE handle() const noexcept { return handle_.get(); }
    // The last error of the create call: 0, ERROR_ALREADY_EXISTS, or why there is no handle.
    DWORD creation_error() const noexcept { return creation_error_; }

private:
    unique_handle handle_;
    bool owned_ = false;
    DWORD creation_error_ = 0;
};

} // namespace ks
