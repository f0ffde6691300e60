/*
 * Checks the two ways set_dialog_result hands back a result: as its own return value for some
 * messages, and through the dialog's DWLP_MSGRESULT slot, with TRUE returned, for the others. The
 * fixture makes a fresh dialog for each test, and each message starts with 77 in the slot, so an
 * untouched slot can be told from a written one.
 */
#include "shell/dialog_result.h"

#include "product/resource_ids.h"

#include <gtest/gtest.h>

namespace {

// Handles nothing and leaves the result slot alone, so the slot holds only what the tests put
// there.
INT_PTR CALLBACK passive_dialog_procedure(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

class dialog_result_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog_ = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ks::about_dialog_id), nullptr,
                                       &passive_dialog_procedure, 0);
        ASSERT_NE(dialog_, nullptr);
    }
    void TearDown() override { ::DestroyWindow(dialog_); }

    LONG_PTR stored() const { return ::GetWindowLongPtrW(dialog_, DWLP_MSGRESULT); }
    void store(LONG_PTR value) const { ::SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, value); }

    HWND dialog_ = nullptr;
};

TEST_F(dialog_result_test, returned_directly_for_the_messages_the_dialog_manager_reads_itself)
{
    const UINT direct[] = {WM_VKEYTOITEM,  WM_CHARTOITEM,        WM_QUERYDRAGICON,   WM_COMPAREITEM,
                           WM_INITDIALOG,  WM_CTLCOLOREDIT,      WM_CTLCOLORLISTBOX, WM_CTLCOLORBTN,
                           WM_CTLCOLORDLG, WM_CTLCOLORSCROLLBAR, WM_CTLCOLORSTATIC};
    for (UINT message : direct) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << message);
        store(77);
        EXPECT_EQ(ks::set_dialog_result(dialog_, message, 1), 1);
        EXPECT_EQ(ks::set_dialog_result(dialog_, message, -2), -2);
        EXPECT_EQ(stored(), 77);
    }
}

TEST_F(dialog_result_test, stored_in_the_dialog_for_every_other_message)
{
    // WM_CTLCOLORMSGBOX belongs here, although the other WM_CTLCOLOR messages are returned
    // directly.
    const UINT stored_messages[] = {WM_COMMAND, WM_CTLCOLORMSGBOX, WM_NOTIFY, WM_SYSCOMMAND, WM_CLOSE, WM_APP};
    for (UINT message : stored_messages) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << message);
        store(77);
        // Even a result of 0 returns TRUE: that marks the message as handled, while the slot
        // carries the 0.
        EXPECT_EQ(ks::set_dialog_result(dialog_, message, 0), TRUE);
        EXPECT_EQ(stored(), 0);
        EXPECT_EQ(ks::set_dialog_result(dialog_, message, 12345), TRUE);
        EXPECT_EQ(stored(), 12345);
    }
}

} // namespace
