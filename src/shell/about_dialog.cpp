#include "shell/about_dialog.h"

#include "localisation/string_table.h"
#include "localisation/text_format.h"
#include "platform/version_info.h"
#include "product/product_texts.h"
#include "shell/app_icon.h"
#include "shell/dialog_result.h"
#include "shell/window_dpi.h"
#include "shell/window_placement.h"

namespace ks {

namespace {

// The template's icon control, which the dialog manager filled at the screen's DPI.
HWND icon_control(HWND dialog)
{
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            return child;
        }
    }
    return nullptr;
}

void set_icon(HWND dialog, UINT dpi)
{
    if (const HWND control = icon_control(dialog)) {
        set_static_icon(control, dpi);
    }
}

void release_icon(HWND dialog)
{
    if (const HWND control = icon_control(dialog)) {
        release_static_icon(control);
    }
}

BOOL on_init_dialog(HWND dialog)
{
    set_icon(dialog, window_dpi(dialog));
    const std::wstring title = format_text(load_text(text_about), application_caption(false));
    if (!title.empty()) {
        ::SetWindowTextW(dialog, title.c_str());
    }
    const version_info info = own_version_info();
    ::SetDlgItemTextW(dialog, about_product_line, product_text(info).c_str());
    ::SetDlgItemTextW(dialog, about_legal_line, info.legal_notice().c_str());
    center_on_parent(dialog);
    return TRUE;
}

INT_PTR on_command(HWND dialog, WORD id)
{
    if (id != IDOK && id != IDCANCEL) {
        return FALSE;
    }
    ::EndDialog(dialog, id);
    return set_dialog_result(dialog, WM_COMMAND, 0);
}

// As in the uninstall dialog: the suggested rectangle and an icon for the DPI the message carries; the
// dialog manager rescales the rest.
INT_PTR on_dpi_changed(HWND dialog, UINT dpi, const RECT& suggested)
{
    set_icon(dialog, dpi);
    move_to_suggested_rect(dialog, suggested);
    return FALSE;
}

} // namespace

INT_PTR CALLBACK about_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    try {
        switch (message) {
        case WM_INITDIALOG:
            return set_dialog_result(dialog, message, on_init_dialog(dialog));
        case WM_COMMAND:
            return on_command(dialog, LOWORD(wparam));
        case WM_DPICHANGED:
            return on_dpi_changed(dialog, HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        case WM_DESTROY:
            release_icon(dialog);
            return FALSE;
        default:
            return FALSE;
        }
    } catch (...) {
        // No exception may reach the dialog manager: the About dialog just closes.
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
}

} // namespace ks
