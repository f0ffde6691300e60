#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Finding another process's windows and reading them without a message to its thread, which may be
// busy: the title and texts come from InternalGetWindowText, the states from IsWindowVisible and
// IsWindowEnabled.
namespace ks::test {

std::wstring window_text(HWND window);
std::wstring class_name(HWND window);
// A dialog: the class of dialogs and message boxes.
bool is_dialog(HWND window);
// A message box: a dialog with the box's text control.
bool is_message_box(HWND window);
// The text of a message box (its text control).
std::wstring box_text(HWND box);

// The topmost visible top-level window of the process (0: of any process) that accept takes; null
// when there is none now.
HWND find_window(DWORD process_id, const std::function<bool(HWND)>& accept);

// find_window polled until it finds one or the time is over (null then). When the process handle is
// given, the wait also ends when that process ends.
HWND wait_for_window(DWORD process_id, const std::function<bool(HWND)>& accept, DWORD timeout_ms,
                     HANDLE process = nullptr, DWORD step_ms = 20);
// The same for dialogs only (message boxes included).
HWND wait_for_dialog(DWORD process_id, const std::function<bool(HWND)>& accept, DWORD timeout_ms,
                     HANDLE process = nullptr, DWORD step_ms = 20);

struct control_description {
    int id = 0;
    bool visible = false;
    bool enabled = false;
    std::wstring text;
};

struct window_description {
    RECT rect{}; // on the screen
    std::wstring title;
    std::vector<control_description> controls; // in the order of the child windows
};

window_description describe(HWND window);

} // namespace ks::test
