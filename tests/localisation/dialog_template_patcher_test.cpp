#include "localisation/dialog_template_patcher.h"

#include "localisation/language.h"
#include "support/dialog_templates.h"
#include "test_resource_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using ks::test::test_resource_module;

using ks::test::app_window;
using ks::test::executable;
using ks::test::extended_style;
using ks::test::make_read_only;
using ks::test::mapped_template;
using ks::test::page_of;
using ks::test::saved_dialog_templates;

TEST(dialog_template_patcher, templates_stay_untouched_without_patching)
{
    EXPECT_EQ(extended_style(executable(), 102), app_window);
    EXPECT_EQ(extended_style(executable(), 100), 0u);
    EXPECT_TRUE(ks::is_extended_dialog_template(mapped_template(executable(), 102)));
    EXPECT_TRUE(ks::is_extended_dialog_template(mapped_template(executable(), 100)));
}

TEST(dialog_template_patcher, header_is_writable_only_between_open_and_close)
{
    const saved_dialog_templates saved(executable(), {100, 102});
    const BYTE* header = mapped_template(executable(), 102);
    make_read_only(header);
    const DWORD before = page_of(header).Protect;
    ASSERT_EQ(before, static_cast<DWORD>(PAGE_READONLY));
    ks::dialog_template_patcher patcher = ks::dialog_template_patcher::open(102);
    ASSERT_EQ(patcher.template_address(), header);
    EXPECT_TRUE(patcher.writable());
    // An image page given write access reads as write-copy until it is written.
    const DWORD open_protection = page_of(header).Protect;
    EXPECT_TRUE(open_protection == PAGE_READWRITE || open_protection == PAGE_WRITECOPY) << open_protection;
    patcher.set_right_to_left();
    patcher.close();
    EXPECT_EQ(page_of(header).Protect, before);
    EXPECT_EQ(extended_style(executable(), 102), app_window | WS_EX_LAYOUTRTL);
    // The About dialog was not opened.
    EXPECT_EQ(extended_style(executable(), 100), 0u);
}

TEST(dialog_template_patcher, a_missing_dialog_is_not_found)
{
    ks::dialog_template_patcher patcher = ks::dialog_template_patcher::open(999);
    EXPECT_EQ(patcher.template_address(), nullptr);
    EXPECT_FALSE(patcher.writable());
    patcher.set_right_to_left();
    patcher.close();
}

TEST(dialog_template_patcher, templates_come_from_the_resource_module)
{
    test_resource_module module;
    ks::dialog_template_patcher patcher = ks::dialog_template_patcher::open(102);
    ASSERT_EQ(patcher.template_address(), mapped_template(module.get(), 102));
    patcher.set_right_to_left();
    patcher.close();
    EXPECT_EQ(extended_style(module.get(), 102), app_window | WS_EX_LAYOUTRTL);
    EXPECT_EQ(extended_style(executable(), 102), app_window);
    EXPECT_EQ(extended_style(executable(), 100), 0u);
}

TEST(dialog_template_patcher, a_classic_template_is_left_unchanged)
{
    test_resource_module module;
    const BYTE* header = mapped_template(module.get(), 200);
    ASSERT_NE(header, nullptr);
    ASSERT_FALSE(ks::is_extended_dialog_template(header));
    const std::vector<BYTE> before(header, header + 18);
    make_read_only(header);
    const DWORD protection = page_of(header).Protect;

    ks::dialog_template_patcher patcher = ks::dialog_template_patcher::open(200);
    ASSERT_EQ(patcher.template_address(), header);
    EXPECT_TRUE(patcher.writable());
    patcher.set_right_to_left();
    patcher.close();

    EXPECT_EQ(std::vector<BYTE>(header, header + 18), before);
    EXPECT_EQ(page_of(header).Protect, protection);
}

TEST(dialog_template_patcher, a_read_only_mapping_is_not_written)
{
    // Mapped as a plain data file, the module's pages refuse write access.
    test_resource_module module(LOAD_LIBRARY_AS_DATAFILE);
    const BYTE* header = mapped_template(module.get(), 102);
    ASSERT_NE(header, nullptr);
    const DWORD protection = page_of(header).Protect;

    ks::dialog_template_patcher patcher = ks::dialog_template_patcher::open(102);
    ASSERT_EQ(patcher.template_address(), header);
    EXPECT_FALSE(patcher.writable());
    patcher.set_right_to_left();
    patcher.close();

    EXPECT_EQ(extended_style(module.get(), 102), app_window);
    EXPECT_EQ(page_of(header).Protect, protection);
}

} // namespace
