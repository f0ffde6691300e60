#pragma once

#include <windows.h>

namespace ks {

// The DPI a window is drawn at: the window's own where the system keeps one per window (Windows 10
// version 1607 and later), otherwise the screen's.
UINT window_dpi(HWND window);

// A system metric (SM_CXICON, SM_CXSMICON, ...) at a DPI. Systems without per-DPI metrics give the
// metric at the screen's DPI, scaled to the DPI asked for.
int system_metric_for_dpi(int index, UINT dpi);

// The documented answer to WM_DPICHANGED: the window takes the rectangle the system suggests for the
// new DPI (in screen coordinates), without a change of z-order or activation.
void move_to_suggested_rect(HWND window, const RECT& suggested);

} // namespace ks
