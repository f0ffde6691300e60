#include "shell/right_to_left_dialogs.h"

#include "shell/message_box.h"
#include "support/dialog_templates.h"

#include <gtest/gtest.h>

namespace {

using ks::test::app_window;
using ks::test::executable;
using ks::test::extended_style;
using ks::test::make_read_only;
using ks::test::mapped_template;
using ks::test::page_of;
using ks::test::saved_dialog_templates;

INT_PTR CALLBACK passive_dialog_procedure(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

TEST(right_to_left_dialogs, mirroring_sets_the_layout_bit_and_keeps_the_page_protection)
{
    const saved_dialog_templates saved(executable(), {100, 102});
    make_read_only(mapped_template(executable(), 102));
    make_read_only(mapped_template(executable(), 100));
    const MEMORY_BASIC_INFORMATION before_102 = page_of(mapped_template(executable(), 102));
    const MEMORY_BASIC_INFORMATION before_100 = page_of(mapped_template(executable(), 100));
    ASSERT_EQ(before_102.Protect, static_cast<DWORD>(PAGE_READONLY));
    ASSERT_EQ(before_100.Protect, static_cast<DWORD>(PAGE_READONLY));

    ks::mirror_dialog_templates();

    EXPECT_EQ(extended_style(executable(), 102), app_window | WS_EX_LAYOUTRTL);
    EXPECT_EQ(extended_style(executable(), 100), WS_EX_LAYOUTRTL);
    const MEMORY_BASIC_INFORMATION after_102 = page_of(mapped_template(executable(), 102));
    const MEMORY_BASIC_INFORMATION after_100 = page_of(mapped_template(executable(), 100));
    EXPECT_EQ(after_102.Protect, before_102.Protect);
    EXPECT_EQ(after_100.Protect, before_100.Protect);
    EXPECT_EQ(after_102.Type, static_cast<DWORD>(MEM_IMAGE));

    // A second run finds the bit set and changes nothing.
    ks::mirror_dialog_templates();
    EXPECT_EQ(extended_style(executable(), 102), app_window | WS_EX_LAYOUTRTL);
    EXPECT_EQ(extended_style(executable(), 100), WS_EX_LAYOUTRTL);
}

TEST(right_to_left_dialogs, dialogs_from_the_patched_template_are_mirrored)
{
    const saved_dialog_templates saved(executable(), {100, 102});
    ASSERT_EQ(extended_style(executable(), 102), app_window);
    ks::mirror_dialog_templates();
    const HWND dialog =
        ::CreateDialogParamW(executable(), MAKEINTRESOURCEW(102), nullptr, &passive_dialog_procedure, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL);
    // Message boxes owned by it read right to left.
    EXPECT_EQ(ks::message_box_style(MB_OK | MB_ICONEXCLAMATION, dialog),
              static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION | MB_RTLREADING));
    ::DestroyWindow(dialog);
}

} // namespace
