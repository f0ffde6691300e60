/*
 * Checks the caption a message box falls back to when given none: here the program's file name
 * without its extension.
 */
#include "shell/message_box.h"

#include "support/message_box_watcher.h"

#include <gtest/gtest.h>

namespace {

TEST(default_caption_without_version_block, is_the_program_file_name_without_extension)
{
    EXPECT_EQ(ks::default_caption(), L"shell_unversioned_tests");

    // Made first, because message_box returns only once the box is answered.
    ks::test::message_box_watcher watcher(IDOK);
    EXPECT_EQ(ks::message_box(L"Text", nullptr, MB_OK), IDOK);
    ASSERT_TRUE(watcher.seen().found);
    EXPECT_EQ(watcher.seen().caption, L"shell_unversioned_tests");
}

} // namespace
