/*
 * Works out where a window should stand and moves it there. Centring measures parent and window,
 * shifts the rectangle, lets fit_rect_to_monitor correct it and hands it to move_window_to, which
 * compares it with the current place to choose the SetWindowPos flags. Fitting goes by the area
 * visible on the monitors together, which an enumeration callback adds up.
 */
#include "shell/window_placement.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ks {

namespace {

std::uint64_t area(LONG width, LONG height) noexcept
{
    // A negative side counts as 0, and the product is taken in 64 bits so that large sides cannot
    // overflow a LONG.
    return static_cast<std::uint64_t>(std::max<LONG>(width, 0)) * static_cast<std::uint64_t>(std::max<LONG>(height, 0));
}

// The context is a pair of the rectangle looked for and the sum so far, owned by
// fit_rect_to_monitor.
BOOL CALLBACK add_visible_area(HMONITOR, HDC, LPRECT monitor_rect, LPARAM context)
{
    auto* visible = reinterpret_cast<std::pair<RECT, std::uint64_t>*>(context);
    RECT part{};
    if (::IntersectRect(&part, monitor_rect, &visible->first)) {
        visible->second += area(part.right - part.left, part.bottom - part.top);
    }
    // FALSE would end the enumeration before the remaining monitors are counted.
    return TRUE;
}

} // namespace

RECT window_rect_in_parent(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    // GetWindowRect answers in screen coordinates, but SetWindowPos takes a child's place in its
    // parent's client coordinates. Passing exactly two points makes MapWindowPoints treat them as
    // a rectangle, so left stays below right in a mirrored parent.
    if ((static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE)) & WS_CHILD) != 0) {
        ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    }
    return rect;
}

UINT move_window_flags(const RECT& current, const RECT& target) noexcept
{
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (current.left == target.left && current.top == target.top) {
        flags |= SWP_NOMOVE;
    }
    if (current.right - current.left == target.right - target.left &&
        current.bottom - current.top == target.bottom - target.top) {
        flags |= SWP_NOSIZE;
    } else {
        flags |= SWP_NOCOPYBITS;
    }
    return flags;
}

void move_window_to(HWND window, RECT target)
{
    if (target.left > target.right) {
        std::swap(target.left, target.right);
    }
    if (target.top > target.bottom) {
        std::swap(target.top, target.bottom);
    }
    const RECT current = window_rect_in_parent(window);
    ::SetWindowPos(window, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                   move_window_flags(current, target));
}

void fit_rect_to_monitor(RECT& rect)
{
    // Taken before any shift; the steps below move the rectangle but never resize it.
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;

    MONITORINFO info{};
    info.cbSize = sizeof(info);
    static_assert(sizeof(MONITORINFO) == 40, "MONITORINFO as GetMonitorInfoW expects it");
    const POINT top_left{rect.left, rect.top};
    if (!::GetMonitorInfoW(::MonitorFromPoint(top_left, MONITOR_DEFAULTTONEAREST), &info)) {
        return;
    }
    if (!::PtInRect(&info.rcMonitor, top_left)) {
        LONG dx = 0;
        if (rect.left < info.rcMonitor.left) {
            dx = info.rcMonitor.left - rect.left;
        } else if (rect.left > info.rcMonitor.right) {
            dx = info.rcMonitor.right - rect.left;
        }
        LONG dy = 0;
        if (rect.top < info.rcMonitor.top) {
            dy = info.rcMonitor.top - rect.top;
        } else if (rect.top > info.rcMonitor.bottom) {
            dy = info.rcMonitor.bottom - rect.top;
        }
        ::OffsetRect(&rect, dx, dy);
    }

    std::pair<RECT, std::uint64_t> visible{rect, 0};
    if (!::EnumDisplayMonitors(nullptr, &rect, &add_visible_area, reinterpret_cast<LPARAM>(&visible))) {
        return;
    }
    // An 800 by 600 rectangle has an area of 480000 and stays where it is from 240000 visible
    // pixels on. An empty rectangle has area 0 and passes too.
    if (visible.second >= area(width, height) * 50 / 100) {
        return;
    }

    // The monitor is asked for again because the rectangle may have moved, and now the whole
    // rectangle decides, not its corner.
    info = MONITORINFO{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoW(::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) {
        return;
    }
    const RECT& work = info.rcWork;
    // Right comes before left, and bottom before top, so that the later step wins. With a work
    // area from 0 to 1000, a rectangle from 100 to 1300 first moves to -200, then back to 0, and
    // sticks out on the right.
    if (rect.right > work.right) {
        ::OffsetRect(&rect, work.right - rect.right, 0);
    }
    if (rect.left < work.left) {
        ::OffsetRect(&rect, work.left - rect.left, 0);
    }
    if (rect.bottom > work.bottom) {
        ::OffsetRect(&rect, 0, work.bottom - rect.bottom);
    }
    if (rect.top < work.top) {
        ::OffsetRect(&rect, 0, work.top - rect.top);
    }
}

void center_on_parent(HWND window)
{
    // For an owned popup window GetParent gives the owner.
    const HWND parent = ::GetParent(window);
    if (parent == nullptr) {
        return;
    }
    const RECT outer = window_rect_in_parent(parent);
    RECT rect = window_rect_in_parent(window);
    // The sums are twice the centres, hence the halving: a parent from 100 to 500 and a window
    // from 0 to 200 give (600 - 200) / 2 = 200, and both centres are then at 300.
    const LONG dx = (outer.left + outer.right - rect.left - rect.right) / 2;
    const LONG dy = (outer.top + outer.bottom - rect.top - rect.bottom) / 2;
    ::OffsetRect(&rect, dx, dy);
    fit_rect_to_monitor(rect);
    move_window_to(window, rect);
}

} // namespace ks
