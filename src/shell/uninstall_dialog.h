#pragma once

#include <windows.h>

namespace ks {

constexpr WORD uninstall_dialog_id = 102;
constexpr int about_command = 0x10; // system menu; any command from 16 to 31 opens the About dialog

// Control ids of the uninstall dialog.
constexpr int keep_private_parameters_check = 1000;
constexpr int status_line = 1001;
constexpr int wait_line = 1002;

// The dialog's creation parameter: 0, or this to start with "Keep private Parameters." ticked.
constexpr LPARAM start_keeping_private = 1;

// The uninstall dialog: names the product, asks for confirmation and runs the uninstall. Ends with IDOK
// after the uninstall ran, IDCANCEL otherwise.
INT_PTR CALLBACK uninstall_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

} // namespace ks
