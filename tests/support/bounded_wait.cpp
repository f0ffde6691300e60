/*
 * Polls a condition against a GetTickCount64 deadline; the window wait builds on it.
 */
#include "support/bounded_wait.h"

namespace ks::test {

bool wait_until(const std::function<bool()>& condition, DWORD timeout_ms, DWORD step_ms)
{
    const ULONGLONG end = ::GetTickCount64() + timeout_ms;
    while (!condition()) {
        if (::GetTickCount64() >= end) {
            // Asked once more, as it may have come true since the loop's check.
            return condition();
        }
        ::Sleep(step_ms);
    }
    return true;
}

bool wait_window_gone(HWND window, DWORD timeout_ms)
{
    return wait_until([window] { return !::IsWindow(window); }, timeout_ms, 50);
}

} // namespace ks::test
