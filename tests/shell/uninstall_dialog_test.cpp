#include "shell/uninstall_dialog.h"

#include "localisation/language.h"
#include "shell/about_dialog.h"
#include "shell/app_icon.h"
#include "support/opened_dialogs.h"
#include "support/window_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using ks::test::window_text;
std::wstring menu_text(HMENU menu, int position)
{
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
    return text;
}

// The dialogs created modeless from their templates, in this process, so that their system menu and
// icons can be read (another process's system menu cannot be read).
class uninstall_dialog_test : public ::testing::Test {
protected:
    uninstall_dialog_test()
    {
        ks::set_language(ks::lang_english);
        icon_ = ::LoadIconW(nullptr, IDI_APPLICATION);
        ks::set_app_icon_provider([this] { return icon_; });
    }
    ~uninstall_dialog_test() override
    {
        // The dialogs go while the icon they were given is still handed out.
        dialogs_.close();
        ks::set_app_icon_provider(nullptr);
    }

    HWND open_dialog() { return dialogs_.open_dialog(); }
    HWND open_about(HWND owner) { return dialogs_.open_about(owner); }

    HICON icon_ = nullptr;
    ks::test::opened_dialogs dialogs_;
};

TEST_F(uninstall_dialog_test, texts_icons_and_the_about_item)
{
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(window_text(dialog), L"Uninstaller \u2013 Brenlo 6.04f");
    EXPECT_EQ(window_text(::GetDlgItem(dialog, IDOK)), L"Uninstall");
    EXPECT_EQ(window_text(::GetDlgItem(dialog, IDCANCEL)), L"Cancel");
    EXPECT_EQ(window_text(::GetDlgItem(dialog, ks::keep_private_parameters_check)), L"Keep private Parameters.");
    EXPECT_EQ(window_text(::GetDlgItem(dialog, ks::status_line)), L"'Brenlo 6.04f' Uninstallation.");
    EXPECT_EQ(window_text(::GetDlgItem(dialog, ks::wait_line)), L"Uninstalling. Please wait...");
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, ks::wait_line)));
    EXPECT_EQ(::SendDlgItemMessageW(dialog, ks::keep_private_parameters_check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // With a program icon the window gets the program icon's own images at its DPI's sizes (see the
    // DPI tests).
    EXPECT_NE(::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(::SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), 0);

    const HMENU menu = ::GetSystemMenu(dialog, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = ::GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(::GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, UINT{MF_SEPARATOR});
    EXPECT_EQ(::GetMenuItemID(menu, count - 1), UINT{ks::about_command});
    EXPECT_EQ(menu_text(menu, count - 1), L"&About 'Uninstaller'...");
}

TEST_F(uninstall_dialog_test, about_dialog_centred_on_its_owner)
{
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    const HWND about = open_about(dialog);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(window_text(about), L"About 'Uninstaller'");
    EXPECT_EQ(window_text(::GetDlgItem(about, ks::about_product_line)), L"Uninstall 2.04a");
    EXPECT_EQ(window_text(::GetDlgItem(about, ks::about_legal_line)), L"\u00a9 2026 Kestrin. All rights reserved.");
    RECT outer{};
    RECT inner{};
    ::GetWindowRect(dialog, &outer);
    ::GetWindowRect(about, &inner);
    EXPECT_LE(std::abs((outer.left + outer.right) - (inner.left + inner.right)), 1);
    EXPECT_LE(std::abs((outer.top + outer.bottom) - (inner.top + inner.bottom)), 1);
}

// With the owner dragged far off screen the About dialog is brought back onto the monitor.
TEST_F(uninstall_dialog_test, about_dialog_kept_on_the_monitor)
{
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    ::SetWindowPos(dialog, nullptr, -5000, -5000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const HWND about = open_about(dialog);
    ASSERT_NE(about, nullptr);
    RECT inner{};
    ::GetWindowRect(about, &inner);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromRect(&inner, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(inner.left, info.rcWork.left);
    EXPECT_EQ(inner.top, info.rcWork.top);
}

} // namespace
