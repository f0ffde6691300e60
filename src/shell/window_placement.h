#pragma once

#include <windows.h>

namespace ks {

// The window's rectangle: in screen coordinates for a top-level window, in the parent's client
// coordinates for a child window.
RECT window_rect_in_parent(HWND window);

// The SetWindowPos flags for moving a window from its current rectangle to a (normalised) target:
// no z-order or activation change, SWP_NOMOVE when the top-left corner stays, SWP_NOSIZE when the size
// stays, otherwise SWP_NOCOPYBITS so that the old contents are not copied into the new size.
UINT move_window_flags(const RECT& current, const RECT& target) noexcept;

// Moves and sizes a window to a rectangle in the coordinates window_rect_in_parent uses. Corners given
// the wrong way round are swapped first.
void move_window_to(HWND window, RECT target);

// Keeps a screen rectangle usable: its top-left corner is brought onto the nearest monitor, and a
// rectangle of which less than half is visible on the monitors together is pushed into the work area
// of the monitor nearest to it (left and top edges win when it is larger than that work area).
void fit_rect_to_monitor(RECT& rect);

// Moves a window so that its centre is its parent's, kept usable on the monitors. Without a parent
// nothing moves.
void center_on_parent(HWND window);

} // namespace ks
