#pragma once

#include <windows.h>

namespace ks {

constexpr WORD about_dialog_id = 100;

// Control ids of the About dialog's two version lines.
constexpr int about_product_line = 1019;
constexpr int about_legal_line = 1020;

// The About dialog, centred on its owner; ends with IDOK or IDCANCEL.
INT_PTR CALLBACK about_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

} // namespace ks
