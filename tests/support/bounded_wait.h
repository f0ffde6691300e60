#pragma once

#include <windows.h>

#include <functional>

namespace ks::test {

// Polls until the condition holds or the time is over; returns the condition's last answer.
bool wait_until(const std::function<bool()>& condition, DWORD timeout_ms, DWORD step_ms = 20);

// Waits until a window no longer exists; false when it is still there after the time.
bool wait_window_gone(HWND window, DWORD timeout_ms);

} // namespace ks::test
