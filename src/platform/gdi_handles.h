#pragma once

#include "platform/unique_handle.h"

#include <windows.h>

// Owners of drawing resources, apart from the other handle owners so that a program that draws nothing
// (the removal helper) links no drawing library.

namespace ks {

namespace details {

struct gdi_object_traits {
    using pointer = HGDIOBJ;
    static HGDIOBJ empty() noexcept { return nullptr; }
    static void close(HGDIOBJ value) noexcept;
};

} // namespace details

// A bitmap, brush, font or other drawing object (DeleteObject).
using unique_gdi_object = unique_any<details::gdi_object_traits>;

// A window's device context (GetDC; for a null window the screen's), released to that window at scope end.
class window_dc {
public:
    explicit window_dc(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    ~window_dc();
    window_dc(const window_dc&) = delete;
    window_dc& operator=(const window_dc&) = delete;

    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

} // namespace ks
