#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

#include <string>

namespace ks {

// The running-instance counter: a machine-wide semaphore ("Global\" + name, open to everyone) in which
// every running process of a family holds one count. Building it registers this process; its end
// takes the count back.
class instance_counter {
public:
    static constexpr LONG maximum_count = 0x7FFFFFFF;

    explicit instance_counter(const std::wstring& name);
    ~instance_counter();
    instance_counter(const instance_counter&) = delete;
    instance_counter& operator=(const instance_counter&) = delete;

    // The number of registered processes, this one included, seen just before the call; 0 when the
    // semaphore could not be created or is full.
    LONG count_instances() noexcept;

    // Counts this process has released and not taken back: 1 after a successful start.
    LONG held() const noexcept { return held_; }
    HANDLE handle() const noexcept { return handle_.get(); }

private:
    unique_handle handle_;
    LONG held_ = 0;
};

} // namespace ks
