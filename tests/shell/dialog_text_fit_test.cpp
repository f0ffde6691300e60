#include "localisation/language.h"
#include "localisation/string_table.h"
#include "localisation/text_format.h"
#include "platform/version_info.h"
#include "product/product_identity.h"
#include "product/product_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

INT_PTR CALLBACK passive_dialog_procedure(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// A check box draws its box and a gap before the text; a push button keeps a margin on each side.
constexpr int check_box_space = 13 + 4;
constexpr int button_margins = 2 * 3;

const int complete_languages[] = {ks::lang_french,   ks::lang_english,    ks::lang_german,
                                  ks::lang_spanish,  ks::lang_portuguese, ks::lang_turkish,
                                  ks::lang_romanian, ks::lang_italian,    ks::lang_hungarian};

struct control_text {
    int id;
    std::wstring text;
    int reserved; // pixels of the control's width that are not for text
};

// The width of a text in the control's own font, as the control draws it on one line.
int text_width(HWND control, const std::wstring& text)
{
    const HDC dc = ::GetDC(control);
    const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT bounds{0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return bounds.right - bounds.left;
}

class dialog_text_fit_test : public ::testing::Test {
protected:
    void SetUp() override { ks::set_application_code(518); }
    void TearDown() override { ks::set_language(ks::lang_french); }

    // Creates the dialog from its template and reports each text that does not fit its control.
    void expect_fit(WORD dialog_id, const std::vector<control_text>& texts, int language)
    {
        const HWND dialog = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialog_id), nullptr,
                                                 &passive_dialog_procedure, 0);
        ASSERT_NE(dialog, nullptr);
        for (const control_text& t : texts) {
            const HWND control = ::GetDlgItem(dialog, t.id);
            ASSERT_NE(control, nullptr) << "control " << t.id;
            RECT client{};
            ::GetClientRect(control, &client);
            const int room = client.right - client.left - t.reserved;
            const int width = text_width(control, t.text);
            EXPECT_LE(width, room) << "language " << language << ", dialog " << dialog_id << ", control " << t.id
                                   << ": the text is " << width - room << " pixels too wide";
        }
        ::DestroyWindow(dialog);
    }
};

TEST_F(dialog_text_fit_test, every_localised_text_fits_its_control)
{
    const ks::version_info info = ks::own_version_info();
    for (const int language : complete_languages) {
        ks::set_language(language);
        expect_fit(
            102,
            {{IDOK, ks::load_text(ks::text_uninstall), button_margins},
             {IDCANCEL, ks::load_text(ks::text_cancel), button_margins},
             {1001, ks::format_text(ks::load_text(ks::text_product_uninstallation), ks::product_display_name(true)), 0},
             {1000, ks::load_text(ks::text_keep_private_parameters), check_box_space},
             {1002, ks::load_text(ks::text_please_wait), 0}},
            language);
        expect_fit(100, {{1019, ks::product_text(info), 0}, {1020, info.legal_notice(), 0}}, language);
    }
}

// The measure itself: a text a little wider than a control is reported.
TEST_F(dialog_text_fit_test, a_text_too_wide_is_measured_as_such)
{
    const HWND dialog =
        ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(102), nullptr, &passive_dialog_procedure, 0);
    ASSERT_NE(dialog, nullptr);
    const HWND status = ::GetDlgItem(dialog, 1001);
    RECT client{};
    ::GetClientRect(status, &client);
    std::wstring text;
    while (text_width(status, text) <= client.right) {
        text += L'W';
    }
    EXPECT_GT(text_width(status, text), client.right - client.left);
    EXPECT_GT(text.size(), 5u);
    ::DestroyWindow(dialog);
}

} // namespace
