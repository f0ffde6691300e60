/*
 * Patches the dialog templates in the test program's own loaded image and checks that the layout
 * bit is set, that page protection comes back as it was, and that windows created afterwards are
 * mirrored. The patch lands in memory shared by both tests, so each builds a
 * saved_dialog_templates object before the first change. The second test starts by asserting an
 * unmirrored style, so it depends on the first one's changes being undone.
 */
#include "shell/right_to_left_dialogs.h"

#include "product/resource_ids.h"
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
    const saved_dialog_templates saved(executable(), {ks::about_dialog_id, ks::uninstall_dialog_id});
    // Protection works by whole pages and the two templates can share one, so both calls come
    // before either page is queried.
    make_read_only(mapped_template(executable(), ks::uninstall_dialog_id));
    make_read_only(mapped_template(executable(), ks::about_dialog_id));
    const MEMORY_BASIC_INFORMATION before_uninstall = page_of(mapped_template(executable(), ks::uninstall_dialog_id));
    const MEMORY_BASIC_INFORMATION before_about = page_of(mapped_template(executable(), ks::about_dialog_id));
    ASSERT_EQ(before_uninstall.Protect, static_cast<DWORD>(PAGE_READONLY));
    ASSERT_EQ(before_about.Protect, static_cast<DWORD>(PAGE_READONLY));

    ks::mirror_dialog_templates();

    // The bit is added to the styles already there: app_window has to survive in one template,
    // while the other starts with no extended style.
    EXPECT_EQ(extended_style(executable(), ks::uninstall_dialog_id), app_window | WS_EX_LAYOUTRTL);
    EXPECT_EQ(extended_style(executable(), ks::about_dialog_id), WS_EX_LAYOUTRTL);
    const MEMORY_BASIC_INFORMATION after_uninstall = page_of(mapped_template(executable(), ks::uninstall_dialog_id));
    const MEMORY_BASIC_INFORMATION after_about = page_of(mapped_template(executable(), ks::about_dialog_id));
    EXPECT_EQ(after_uninstall.Protect, before_uninstall.Protect);
    EXPECT_EQ(after_about.Protect, before_about.Protect);
    // Still MEM_IMAGE: the mapped resource itself was changed, not a copy allocated elsewhere.
    EXPECT_EQ(after_uninstall.Type, static_cast<DWORD>(MEM_IMAGE));

    // A second run finds the bit set and changes nothing.
    ks::mirror_dialog_templates();
    EXPECT_EQ(extended_style(executable(), ks::uninstall_dialog_id), app_window | WS_EX_LAYOUTRTL);
    EXPECT_EQ(extended_style(executable(), ks::about_dialog_id), WS_EX_LAYOUTRTL);
}

TEST(right_to_left_dialogs, dialogs_from_the_patched_template_are_mirrored)
{
    const saved_dialog_templates saved(executable(), {ks::about_dialog_id, ks::uninstall_dialog_id});
    ASSERT_EQ(extended_style(executable(), ks::uninstall_dialog_id), app_window);
    ks::mirror_dialog_templates();
    // The template is read when the dialog is created, so mirroring has to come first.
    const HWND dialog = ::CreateDialogParamW(executable(), MAKEINTRESOURCEW(ks::uninstall_dialog_id), nullptr,
                                             &passive_dialog_procedure, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL);
    // Message boxes owned by it read right to left.
    EXPECT_EQ(ks::message_box_style(MB_OK | MB_ICONEXCLAMATION, dialog),
              static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION | MB_RTLREADING));
    ::DestroyWindow(dialog);
}

} // namespace
