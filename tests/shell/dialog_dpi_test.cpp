// The dialogs' icons come at the sizes the window's DPI asks for, and a change of DPI (a move to a
// monitor of another scale) gives the window the rectangle the system suggests and icons for the new
// DPI. Wine keeps one DPI for every monitor and never sends WM_DPICHANGED itself, so the message is
// sent here as the system would send it.
#include "localisation/language.h"
#include "platform/gdi_handles.h"
#include "platform/unique_handle.h"
#include "shell/about_dialog.h"
#include "shell/app_icon.h"
#include "shell/uninstall_dialog.h"
#include "shell/window_dpi.h"
#include "support/opened_dialogs.h"

#include <gtest/gtest.h>

namespace {

int icon_width(HICON icon)
{
    ICONINFO info{};
    if (icon == nullptr || !::GetIconInfo(icon, &info)) {
        return 0;
    }
    const ks::unique_gdi_object color(info.hbmColor);
    const ks::unique_gdi_object mask(info.hbmMask);
    BITMAP bitmap{};
    ::GetObjectW(color ? color.get() : mask.get(), sizeof bitmap, &bitmap);
    return bitmap.bmWidth;
}

HICON window_icon(HWND window, WPARAM which)
{
    return reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, which, 0));
}

HWND icon_control(HWND dialog)
{
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            return child;
        }
    }
    return nullptr;
}

class dialog_dpi_test : public ::testing::Test {
protected:
    dialog_dpi_test()
    {
        ks::set_language(ks::lang_english);
        program_icon_ = ks::load_program_icon(0);
        ks::set_app_icon_provider([this] { return program_icon_.get(); });
    }
    ~dialog_dpi_test() override
    {
        dialogs_.close();
        ks::set_app_icon_provider(nullptr);
        ks::set_language(ks::lang_french);
    }

    HWND open_dialog() { return dialogs_.open_dialog(); }
    HWND open_about(HWND owner) { return dialogs_.open_about(owner); }

    ks::unique_icon program_icon_;
    ks::test::opened_dialogs dialogs_;
};

TEST_F(dialog_dpi_test, window_icons_at_the_sizes_of_the_window_dpi)
{
    ASSERT_TRUE(program_icon_);
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    const UINT dpi = ks::window_dpi(dialog);
    const HICON big = window_icon(dialog, ICON_BIG);
    const HICON small = window_icon(dialog, ICON_SMALL);
    // Images of the program icon made for this window, not the entry point's one handle.
    EXPECT_NE(big, program_icon_.get());
    EXPECT_NE(small, program_icon_.get());
    EXPECT_EQ(icon_width(big), ks::system_metric_for_dpi(SM_CXICON, dpi));
    EXPECT_EQ(icon_width(small), ks::system_metric_for_dpi(SM_CXSMICON, dpi));
    // The window's icons go with it.
    dialogs_.close();
    EXPECT_EQ(icon_width(big), 0);
    EXPECT_EQ(icon_width(small), 0);
    EXPECT_NE(icon_width(program_icon_.get()), 0);
}

TEST_F(dialog_dpi_test, without_a_program_icon_the_dialog_keeps_its_class_icon)
{
    ks::set_app_icon_provider(nullptr);
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(window_icon(dialog, ICON_BIG), nullptr);
    EXPECT_EQ(window_icon(dialog, ICON_SMALL), nullptr);
}

// The system's suggestion for a move to a monitor at twice the scale: the same top-left corner, twice
// the size.
RECT doubled(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return RECT{rect.left + 10, rect.top + 20, rect.left + 10 + 2 * (rect.right - rect.left),
                rect.top + 20 + 2 * (rect.bottom - rect.top)};
}

// The system's move to a monitor at twice the scale: the window answers WM_DPICHANGED and takes the
// rectangle suggested. Returns the DPI the message carried.
UINT move_to_twice_the_scale(HWND window)
{
    RECT suggested = doubled(window);
    const UINT dpi = 2 * ks::window_dpi(window);
    EXPECT_EQ(::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested)), 0);
    RECT now{};
    ::GetWindowRect(window, &now);
    EXPECT_TRUE(::EqualRect(&now, &suggested))
        << now.left << "," << now.top << " " << now.right - now.left << "x" << now.bottom - now.top;
    return dpi;
}

TEST_F(dialog_dpi_test, uninstall_dialog_takes_the_suggested_rectangle_and_new_icons)
{
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    const HICON big_before = window_icon(dialog, ICON_BIG);
    const HICON small_before = window_icon(dialog, ICON_SMALL);
    const UINT dpi = move_to_twice_the_scale(dialog);
    // Icons made anew for the DPI the message carried (Wine leaves the window's own as it was); the
    // earlier ones are gone.
    const HICON big = window_icon(dialog, ICON_BIG);
    const HICON small = window_icon(dialog, ICON_SMALL);
    EXPECT_EQ(icon_width(big), ks::system_metric_for_dpi(SM_CXICON, dpi));
    EXPECT_EQ(icon_width(small), ks::system_metric_for_dpi(SM_CXSMICON, dpi));
    EXPECT_EQ(icon_width(big_before), 0);
    EXPECT_EQ(icon_width(small_before), 0);
}

TEST_F(dialog_dpi_test, about_dialog_takes_the_suggested_rectangle_and_a_new_icon)
{
    const HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    const HWND about = open_about(dialog);
    ASSERT_NE(about, nullptr);
    const HWND control = icon_control(about);
    ASSERT_NE(control, nullptr);
    const HICON before = reinterpret_cast<HICON>(::SendMessageW(control, STM_GETICON, 0, 0));
    EXPECT_EQ(icon_width(before), ks::system_metric_for_dpi(SM_CXICON, ks::window_dpi(about)));
    const UINT dpi = move_to_twice_the_scale(about);
    const HICON after = reinterpret_cast<HICON>(::SendMessageW(control, STM_GETICON, 0, 0));
    EXPECT_NE(after, before);
    EXPECT_EQ(icon_width(after), ks::system_metric_for_dpi(SM_CXICON, dpi));
    EXPECT_EQ(icon_width(before), 0);
    dialogs_.close_about();
    EXPECT_EQ(icon_width(after), 0);
}

} // namespace
