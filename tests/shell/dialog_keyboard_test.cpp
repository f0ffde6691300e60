// The two dialogs from the keyboard and through a screen reader's eyes: where the focus starts, the
// order Tab walks, and what the accessibility interface tells about each control.
#include "localisation/language.h"
#include "localisation/string_table.h"
#include "platform/unique_handle.h"
#include "product/product_identity.h"
#include "shell/about_dialog.h"
#include "shell/uninstall_dialog.h"
#include "support/opened_dialogs.h"
#include "support/scoped_application_code.h"
#include "support/window_search.h"

#include <ole2.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int complete_languages[] = {ks::lang_french,   ks::lang_english,    ks::lang_german,
                                  ks::lang_spanish,  ks::lang_portuguese, ks::lang_turkish,
                                  ks::lang_romanian, ks::lang_italian,    ks::lang_hungarian};

using ks::test::window_text;

// The dialogs created modeless in this process, so that keys can be fed through the dialog manager.
class dialog_keyboard_test : public ::testing::Test {
protected:
    dialog_keyboard_test() { ks::set_language(ks::lang_english); }
    ~dialog_keyboard_test() override
    {
        dialogs_.close();
        ks::set_language(ks::lang_french);
    }

    HWND open_dialog() { return dialogs_.open_dialog(); }
    HWND open_about(HWND owner) { return dialogs_.open_about(owner, true); }
    void close_dialogs() { dialogs_.close(); }

    ks::test::scoped_application_code application_code_{ks::uninstaller_application_code};
    ks::test::opened_dialogs dialogs_;
};

// A key as the message loop of DialogBoxParamW hands it to the dialog manager.
void press_key(HWND dialog, UINT key)
{
    MSG message{::GetFocus(), WM_KEYDOWN, key, 0, 0, {0, 0}};
    ASSERT_TRUE(::IsDialogMessageW(dialog, &message));
}

// Tab with Shift held, as the keyboard state of this thread tells it; the state is put back.
void press_shift_tab(HWND dialog)
{
    BYTE keys[256] = {};
    ASSERT_TRUE(::GetKeyboardState(keys));
    BYTE shifted[256];
    std::copy(std::begin(keys), std::end(keys), std::begin(shifted));
    shifted[VK_SHIFT] = 0x80;
    ASSERT_TRUE(::SetKeyboardState(shifted));
    press_key(dialog, VK_TAB);
    ::SetKeyboardState(keys);
}

TEST_F(dialog_keyboard_test, focus_starts_on_cancel_and_tab_walks_every_control)
{
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    const HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
    const HWND uninstall = ::GetDlgItem(dialog, IDOK);
    const HWND keep = ::GetDlgItem(dialog, ks::keep_private_parameters_check);
    EXPECT_EQ(::GetFocus(), cancel);
    // Uninstall stays the default button while Cancel holds the focus.
    EXPECT_EQ(LOWORD(::SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDOK);

    const HWND forward[] = {uninstall, keep, cancel};
    for (const HWND next : forward) {
        press_key(dialog, VK_TAB);
        EXPECT_EQ(::GetFocus(), next) << "after Tab: " << ::GetDlgCtrlID(::GetFocus());
    }
    const HWND backward[] = {keep, uninstall, cancel};
    for (const HWND previous : backward) {
        press_shift_tab(dialog);
        EXPECT_EQ(::GetFocus(), previous) << "after Shift+Tab: " << ::GetDlgCtrlID(::GetFocus());
    }
}

// The About dialog's one control takes the focus, and Tab keeps it there. (Which controls are tab stops
// is the templates' styles, which the resource tests hold.)
TEST_F(dialog_keyboard_test, about_dialog_keeps_the_focus_on_its_button)
{
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    const HWND about = open_about(dialog);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(about, IDOK));
    press_key(about, VK_TAB);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(about, IDOK));
}

// Space on the focused check box ticks it and untick it, as a click would.
TEST_F(dialog_keyboard_test, space_ticks_the_check_box)
{
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    press_key(dialog, VK_TAB);
    press_key(dialog, VK_TAB);
    const HWND keep = ::GetDlgItem(dialog, ks::keep_private_parameters_check);
    ASSERT_EQ(::GetFocus(), keep);
    for (const LRESULT expected : {BST_CHECKED, BST_UNCHECKED}) {
        ::SendMessageW(keep, WM_KEYDOWN, VK_SPACE, 0);
        ::SendMessageW(keep, WM_KEYUP, VK_SPACE, 0);
        EXPECT_EQ(::SendMessageW(keep, BM_GETCHECK, 0, 0), expected);
    }
}

using accessible_object_from_window_fn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);

// What the accessibility interface tells a screen reader about one window.
struct accessible_view {
    HRESULT found = E_FAIL;
    std::wstring name;
    bool has_shortcut = false;
    std::wstring shortcut;
};

std::wstring take(BSTR text)
{
    std::wstring taken = text != nullptr ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    return taken;
}

// The accessibility library, bound when the test runs as a screen reader binds it, with COM started
// for this thread for as long as it lives.
class accessibility {
public:
    accessibility()
        : started_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))),
          library_(::LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
    {
        if (library_) {
            from_window_ = reinterpret_cast<accessible_object_from_window_fn>(
                reinterpret_cast<void*>(::GetProcAddress(library_.get(), "AccessibleObjectFromWindow")));
        }
    }
    ~accessibility()
    {
        if (started_) {
            ::CoUninitialize();
        }
    }
    accessibility(const accessibility&) = delete;
    accessibility& operator=(const accessibility&) = delete;

    bool bound() const noexcept { return from_window_ != nullptr; }

    accessible_view view(HWND window) const
    {
        accessible_view v;
        IAccessible* object = nullptr;
        v.found =
            from_window_(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, reinterpret_cast<void**>(&object));
        if (FAILED(v.found) || object == nullptr) {
            return v;
        }
        VARIANT self;
        ::VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR text = nullptr;
        if (object->get_accName(self, &text) == S_OK) {
            v.name = take(text);
        }
        text = nullptr;
        v.has_shortcut = object->get_accKeyboardShortcut(self, &text) == S_OK;
        v.shortcut = take(text);
        object->Release();
        return v;
    }

private:
    bool started_;
    ks::unique_hmodule library_;
    accessible_object_from_window_fn from_window_ = nullptr;
};

// A control's text as a reader speaks it: the mnemonic marker dropped.
std::wstring spoken(const std::wstring& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// The key a reader announces for a text with a mnemonic ("&Uninstall" gives Alt+U); empty without one.
std::wstring mnemonic_key(const std::wstring& text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == L'&' && text[i + 1] != L'&') {
            wchar_t key[2] = {text[i + 1], 0};
            ::CharUpperW(key);
            return L"Alt+" + std::wstring(key);
        }
    }
    return L"";
}

// In every complete language, each control and each title is known to a screen reader by the text it
// shows, and a reader announces a key exactly for the texts that carry a mnemonic.
TEST_F(dialog_keyboard_test, accessible_names_are_the_visible_texts)
{
    const accessibility reader;
    ASSERT_TRUE(reader.bound());
    for (const int language : complete_languages) {
        SCOPED_TRACE(language);
        ks::set_language(language);
        const HWND dialog = open_dialog();
        ASSERT_NE(dialog, nullptr);
        const HWND about = open_about(dialog);
        ASSERT_NE(about, nullptr);
        std::vector<HWND> windows = {dialog, about};
        for (const int id : {IDCANCEL, IDOK, ks::status_line, ks::keep_private_parameters_check, ks::wait_line}) {
            windows.push_back(::GetDlgItem(dialog, id));
        }
        for (const int id : {ks::about_product_line, ks::about_legal_line, IDOK}) {
            windows.push_back(::GetDlgItem(about, id));
        }
        for (const HWND window : windows) {
            const std::wstring shown = window_text(window);
            SCOPED_TRACE(testing::Message() << "control " << ::GetDlgCtrlID(window));
            ASSERT_FALSE(shown.empty());
            const accessible_view v = reader.view(window);
            ASSERT_EQ(v.found, S_OK);
            EXPECT_EQ(v.name, spoken(shown));
            const std::wstring key = mnemonic_key(shown);
            EXPECT_EQ(v.has_shortcut, !key.empty());
            EXPECT_EQ(v.shortcut, key);
        }
        close_dialogs();
    }
}

} // namespace
