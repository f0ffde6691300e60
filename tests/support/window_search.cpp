/*
 * Finds a top-level window by enumerating all of them with a filter, and polls that search until a
 * match, the deadline or the end of the process. The dialog search only puts a class test in front
 * of the caller's filter. A found window is described by its rectangle, title and child controls,
 * read at that moment.
 */
#include "support/window_search.h"

namespace ks::test {

std::wstring window_text(HWND window)
{
    wchar_t text[4096] = {};
    ::InternalGetWindowText(window, text, 4096);
    return text;
}

std::wstring class_name(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

bool is_dialog(HWND window)
{
    return class_name(window) == L"#32770";
}

bool is_message_box(HWND window)
{
    return is_dialog(window) && ::GetDlgItem(window, 0xFFFF) != nullptr;
}

std::wstring box_text(HWND box)
{
    return window_text(::GetDlgItem(box, 0xFFFF));
}

namespace {

struct search {
    DWORD process_id;
    // Held by reference: the enumeration ends before find_window returns, so the caller's function
    // outlives it.
    const std::function<bool(HWND)>& accept;
    HWND found = nullptr;
};

BOOL CALLBACK take_if_accepted(HWND window, LPARAM context)
{
    auto* s = reinterpret_cast<search*>(context);
    DWORD process_id = 0;
    ::GetWindowThreadProcessId(window, &process_id);
    // The caller's filter is asked last, so it sees only visible windows of the wanted process.
    if ((s->process_id == 0 || process_id == s->process_id) && ::IsWindowVisible(window) && s->accept(window)) {
        s->found = window;
        // EnumWindows goes down the Z order, so stopping at the first match gives the topmost one.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK add_control(HWND control, LPARAM context)
{
    auto* controls = reinterpret_cast<std::vector<control_description>*>(context);
    controls->push_back({::GetDlgCtrlID(control), ::IsWindowVisible(control) != FALSE,
                         ::IsWindowEnabled(control) != FALSE, window_text(control)});
    return TRUE;
}

} // namespace

HWND find_window(DWORD process_id, const std::function<bool(HWND)>& accept)
{
    search s{process_id, accept};
    ::EnumWindows(&take_if_accepted, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND wait_for_window(DWORD process_id, const std::function<bool(HWND)>& accept, DWORD timeout_ms, HANDLE process,
                     DWORD step_ms)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        if (const HWND found = find_window(process_id, accept)) {
            return found;
        }
        // Tested after the search, so a timeout of 0 still looks once.
        if (::GetTickCount64() >= deadline) {
            return nullptr;
        }
        if (process != nullptr) {
            // The wait on the process doubles as the pause between two searches; its end returns
            // null without another search.
            if (::WaitForSingleObject(process, step_ms) == WAIT_OBJECT_0) {
                return nullptr;
            }
        } else {
            ::Sleep(step_ms);
        }
    }
}

HWND wait_for_dialog(DWORD process_id, const std::function<bool(HWND)>& accept, DWORD timeout_ms, HANDLE process,
                     DWORD step_ms)
{
    return wait_for_window(
        process_id, [&](HWND window) { return is_dialog(window) && accept(window); }, timeout_ms, process, step_ms);
}

window_description describe(HWND window)
{
    window_description description;
    ::GetWindowRect(window, &description.rect);
    description.title = window_text(window);
    ::EnumChildWindows(window, &add_control, reinterpret_cast<LPARAM>(&description.controls));
    return description;
}

} // namespace ks::test
