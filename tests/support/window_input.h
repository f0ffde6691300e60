#pragma once

#include <windows.h>

// A user's clicks and keys on another process's windows: always posted, never sent, since a sent click
// waits until the whole action behind it has ended. The readers at the end answer within a bound.
namespace ks::test {

// A button press as the dialog manager reports it to the dialog.
bool post_command(HWND dialog, int id);
// A click on a control (a check box toggles).
bool post_click(HWND control);
// A key pressed and released on a window.
bool post_key(HWND window, WPARAM key);
// A command of the window's system menu.
bool post_syscommand(HWND window, WPARAM command);

// The window that has the keyboard focus in the thread of the given window.
HWND focus_of(HWND window);
// The dialog's default button; 0 when it has none or did not answer within 5 s.
WORD default_id(HWND dialog);
// BST_CHECKED or BST_UNCHECKED of a check box; BST_INDETERMINATE when it did not answer within the time.
DWORD_PTR check_state(HWND control, DWORD timeout_ms = 5000);

} // namespace ks::test
