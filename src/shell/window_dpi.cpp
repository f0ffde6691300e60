/*
 * Answers DPI questions through user32's per-window and per-DPI functions where they are found,
 * and through the screen's DPI and the plain system metrics where they are not. Each function is
 * looked up on first use, and the result, null included, is kept for the life of the process. The
 * screen's DPI is both the fallback answer for a window and the base from which a metric is
 * scaled.
 */
#include "shell/window_dpi.h"

#include "platform/gdi_handles.h"

namespace ks {

namespace {

// Both exist from Windows 10 version 1607 on; the program also runs on systems before it, so they are
// looked up in user32, which every GUI program has loaded, instead of being imported.
using get_dpi_for_window_fn = UINT(WINAPI*)(HWND);
using get_system_metrics_for_dpi_fn = int(WINAPI*)(int, UINT);

template <typename Fn> Fn user32_function(const char* name) noexcept
{
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 == nullptr ? nullptr : reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

get_dpi_for_window_fn get_dpi_for_window() noexcept
{
    static const get_dpi_for_window_fn fn = user32_function<get_dpi_for_window_fn>("GetDpiForWindow");
    return fn;
}

get_system_metrics_for_dpi_fn get_system_metrics_for_dpi() noexcept
{
    static const get_system_metrics_for_dpi_fn fn =
        user32_function<get_system_metrics_for_dpi_fn>("GetSystemMetricsForDpi");
    return fn;
}

UINT screen_dpi() noexcept
{
    const window_dc screen(nullptr);
    if (!screen) {
        return USER_DEFAULT_SCREEN_DPI;
    }
    const int dpi = ::GetDeviceCaps(screen.get(), LOGPIXELSX);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

} // namespace

UINT window_dpi(HWND window)
{
    if (const get_dpi_for_window_fn fn = get_dpi_for_window()) {
        // GetDpiForWindow gives 0 for an invalid window; the screen's DPI is used then.
        if (const UINT dpi = fn(window)) {
            return dpi;
        }
    }
    return screen_dpi();
}

int system_metric_for_dpi(int index, UINT dpi)
{
    if (const get_system_metrics_for_dpi_fn fn = get_system_metrics_for_dpi()) {
        return fn(index, dpi);
    }
    // A metric of 32 at a screen DPI of 96, asked for at 144, gives 32 * 144 / 96 = 48.
    return ::MulDiv(::GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(screen_dpi()));
}

void move_to_suggested_rect(HWND window, const RECT& suggested)
{
    ::SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace ks
