// Opens the uninstall dialog and its About dialog, through their own procedures, in each complete
// language at the display scale this process started with, and writes to the file named by its
// argument, one line each:
//   dpi <DPI of the uninstall dialog> <height of its font in pixels>
//   dialog <dialog id> <language> <client width> <client height>
//   text <language> <dialog id> <control id> <text width> <room> <text height> <client height>
//   overfull <text width> <room>
// where room is the control's client width less what the control draws besides its text, and the last
// line measures a text made just too wide for the status line, so that the reader can see that the
// measure tells. Exit code 0 when every dialog opened.

#include "localisation/language.h"
#include "platform/gdi_handles.h"
#include "product/product_identity.h"
#include "shell/about_dialog.h"
#include "shell/uninstall_dialog.h"
#include "shell/window_dpi.h"

#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace {

const int complete_languages[] = {ks::lang_french,   ks::lang_english,    ks::lang_german,
                                  ks::lang_spanish,  ks::lang_portuguese, ks::lang_turkish,
                                  ks::lang_romanian, ks::lang_italian,    ks::lang_hungarian};

// What a control draws besides its text, in pixels at 96 DPI: a check box its box and the gap after
// it, a push button its edges and the margin inside them.
constexpr int check_box_space = 13 + 4;
constexpr int button_margins = 2 * 3;

struct text_control {
    int id;
    int reserved_at_96;
};

const text_control uninstall_texts[] = {{IDOK, button_margins},
                                        {IDCANCEL, button_margins},
                                        {ks::status_line, 0},
                                        {ks::keep_private_parameters_check, check_box_space},
                                        {ks::wait_line, 0}};
const text_control about_texts[] = {{ks::about_product_line, 0}, {ks::about_legal_line, 0}, {IDOK, button_margins}};

std::wstring text_of(HWND window)
{
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

// The size of a text in the control's own font, drawn on one line.
SIZE text_size(HWND control, const std::wstring& text)
{
    const ks::window_dc dc(control);
    const HGDIOBJ previous =
        ::SelectObject(dc.get(), reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT bounds{0, 0, 0, 0};
    ::DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &bounds, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc.get(), previous);
    return SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
}

int font_height(HWND window)
{
    const ks::window_dc dc(window);
    const HGDIOBJ previous =
        ::SelectObject(dc.get(), reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc.get(), &metrics);
    ::SelectObject(dc.get(), previous);
    return metrics.tmHeight;
}

int room_of(HWND control, int reserved_at_96, UINT dpi)
{
    RECT client{};
    ::GetClientRect(control, &client);
    return client.right - client.left - ::MulDiv(reserved_at_96, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

void write_texts(std::FILE* out, HWND dialog, int dialog_id, int language, const text_control* begin,
                 const text_control* end, UINT dpi)
{
    RECT client{};
    ::GetClientRect(dialog, &client);
    std::fprintf(out, "dialog %d %d %ld %ld\n", dialog_id, language, client.right, client.bottom);
    for (const text_control* t = begin; t != end; ++t) {
        const HWND control = ::GetDlgItem(dialog, t->id);
        RECT control_client{};
        ::GetClientRect(control, &control_client);
        const SIZE size = text_size(control, text_of(control));
        std::fprintf(out, "text %d %d %d %ld %d %ld %ld\n", language, dialog_id, t->id, size.cx,
                     room_of(control, t->reserved_at_96, dpi), size.cy, control_client.bottom);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        return 2;
    }
    std::FILE* out = ::_wfopen(argv[1], L"w");
    if (out == nullptr) {
        return 3;
    }
    ks::set_application_code(ks::uninstaller_application_code);
    int failures = 0;
    for (const int language : complete_languages) {
        ks::set_language(language);
        const HWND dialog = ::CreateDialogParamW(ks::resource_module(), MAKEINTRESOURCEW(ks::uninstall_dialog_id),
                                                 nullptr, &ks::uninstall_dialog_proc, 0);
        if (dialog == nullptr) {
            ++failures;
            continue;
        }
        const UINT dpi = ks::window_dpi(dialog);
        if (language == complete_languages[0]) {
            std::fprintf(out, "dpi %u %d\n", dpi, font_height(dialog));
            const HWND status = ::GetDlgItem(dialog, ks::status_line);
            const int room = room_of(status, 0, dpi);
            std::wstring overfull;
            while (text_size(status, overfull).cx <= room) {
                overfull += L'W';
            }
            std::fprintf(out, "overfull %ld %d\n", text_size(status, overfull).cx, room);
        }
        write_texts(out, dialog, ks::uninstall_dialog_id, language, std::begin(uninstall_texts),
                    std::end(uninstall_texts), dpi);
        const HWND about = ::CreateDialogParamW(ks::resource_module(), MAKEINTRESOURCEW(ks::about_dialog_id), dialog,
                                                &ks::about_dialog_proc, 0);
        if (about == nullptr) {
            ++failures;
        } else {
            write_texts(out, about, ks::about_dialog_id, language, std::begin(about_texts), std::end(about_texts),
                        ks::window_dpi(about));
            ::DestroyWindow(about);
        }
        ::DestroyWindow(dialog);
    }
    std::fclose(out);
    return failures;
}
