#pragma once

#include <windows.h>

namespace ks {

// What a dialog procedure returns for a handled message. The dialog manager takes the result of
// WM_INITDIALOG, WM_VKEYTOITEM, WM_CHARTOITEM, WM_QUERYDRAGICON, WM_COMPAREITEM and WM_CTLCOLOREDIT to
// WM_CTLCOLORSTATIC from the return value itself; for every other message the value goes to
// DWLP_MSGRESULT and the procedure returns TRUE.
INT_PTR set_dialog_result(HWND dialog, UINT message, INT_PTR value);

} // namespace ks
