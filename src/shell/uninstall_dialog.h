#pragma once

#include "product/resource_ids.h"

#include <windows.h>

namespace ks {

constexpr int about_command = 0x10; // system menu; any command from 16 to 31 opens the About dialog

// The dialog's creation parameter: 0, or this to start with "Keep private Parameters." ticked.
constexpr LPARAM start_keeping_private = 1;

// The uninstall dialog: names the product, asks for confirmation and runs the uninstall. Ends with IDOK
// after the uninstall ran, IDCANCEL otherwise.
INT_PTR CALLBACK uninstall_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

} // namespace ks
