#pragma once

#include "platform/unique_handle.h"
#include "product/resource_ids.h"

#include <windows.h>

#include <functional>

namespace ks {

// The program icon, handed from the entry point to the dialogs. The entry point sets the provider
// once, before any dialog exists; setting it again replaces (and destroys) the previous one.
void set_app_icon_provider(std::function<HICON()> provider);

// What the provider returns now, or null while none is set.
HICON app_icon();

// The program icon's image closest to a size in pixels, made at that size; empty when the executable
// has no program icon.
unique_icon load_program_icon(int size) noexcept;

// Gives a window its big and small icons at the sizes a DPI asks for (the window's own, or the one a
// WM_DPICHANGED carries, which the window may not report yet), replacing (and destroying) the ones an
// earlier call gave it. Where an image cannot be made, the window gets app_icon() itself; while
// app_icon() is null the window keeps its class icon. The window owns what it got until
// release_window_icons.
void set_window_icons(HWND window, UINT dpi);
void release_window_icons(HWND window);

// The same for a static control of style SS_ICON: the program icon at the big icon size of a DPI.
// Without an image the control keeps the icon it has.
void set_static_icon(HWND control, UINT dpi);
void release_static_icon(HWND control);

} // namespace ks
