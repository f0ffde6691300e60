#pragma once

#include "product/resource_ids.h"

#include <windows.h>

namespace ks {

// The About dialog, centred on its owner; ends with IDOK or IDCANCEL.
INT_PTR CALLBACK about_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

} // namespace ks
