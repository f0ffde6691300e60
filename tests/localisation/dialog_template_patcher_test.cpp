#include "localisation/dialog_template_patcher.h"

#include "localisation/language.h"
#include "shell/message_box.h"
#include "test_resource_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

INT_PTR CALLBACK passive_dialog_procedure(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

using ks::test::test_resource_module;

constexpr DWORD app_window = 0x00040000; // WS_EX_APPWINDOW
constexpr DWORD layout_rtl = 0x00400000; // WS_EX_LAYOUTRTL

const BYTE* mapped_template(HMODULE module, WORD id)
{
    const HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
    if (info == nullptr) {
        return nullptr;
    }
    return static_cast<const BYTE*>(::LockResource(::LoadResource(module, info)));
}

DWORD extended_style(HMODULE module, WORD id)
{
    const BYTE* header = mapped_template(module, id);
    EXPECT_NE(header, nullptr);
    DWORD style = 0;
    if (header != nullptr) {
        std::memcpy(&style, header + 8, sizeof(style));
    }
    return style;
}

// The linker of this build leaves the resource section writable; many map it read-only. The tests
// make a header's page read-only first, so that a protection left changed shows.
void make_read_only(const void* address)
{
    DWORD previous = 0;
    ASSERT_TRUE(::VirtualProtect(const_cast<void*>(address), 26, PAGE_READONLY, &previous));
}

MEMORY_BASIC_INFORMATION page_of(const void* address)
{
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_EQ(::VirtualQuery(address, &info, sizeof(info)), sizeof(info));
    return info;
}

HMODULE executable()
{
    return ::GetModuleHandleW(nullptr);
}

TEST(dialog_template_patcher, templates_stay_untouched_without_patching)
{
    EXPECT_EQ(extended_style(executable(), 102), app_window);
    EXPECT_EQ(extended_style(executable(), 100), 0u);
    EXPECT_TRUE(ks::is_extended_dialog_template(mapped_template(executable(), 102)));
    EXPECT_TRUE(ks::is_extended_dialog_template(mapped_template(executable(), 100)));
}

TEST(dialog_template_patcher, mirroring_sets_the_layout_bit_and_keeps_the_page_protection)
{
    make_read_only(mapped_template(executable(), 102));
    make_read_only(mapped_template(executable(), 100));
    const MEMORY_BASIC_INFORMATION before_102 = page_of(mapped_template(executable(), 102));
    const MEMORY_BASIC_INFORMATION before_100 = page_of(mapped_template(executable(), 100));
    ASSERT_EQ(before_102.Protect, static_cast<DWORD>(PAGE_READONLY));
    ASSERT_EQ(before_100.Protect, static_cast<DWORD>(PAGE_READONLY));

    ks::mirror_dialog_templates();

    EXPECT_EQ(extended_style(executable(), 102), app_window | layout_rtl);
    EXPECT_EQ(extended_style(executable(), 100), layout_rtl);
    const MEMORY_BASIC_INFORMATION after_102 = page_of(mapped_template(executable(), 102));
    const MEMORY_BASIC_INFORMATION after_100 = page_of(mapped_template(executable(), 100));
    EXPECT_EQ(after_102.Protect, before_102.Protect);
    EXPECT_EQ(after_100.Protect, before_100.Protect);
    EXPECT_EQ(after_102.Type, static_cast<DWORD>(MEM_IMAGE));

    // A second run finds the bit set and changes nothing.
    ks::mirror_dialog_templates();
    EXPECT_EQ(extended_style(executable(), 102), app_window | layout_rtl);
    EXPECT_EQ(extended_style(executable(), 100), layout_rtl);
}

TEST(dialog_template_patcher, header_is_writable_only_between_open_and_close)
{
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
    EXPECT_EQ(extended_style(executable(), 102), app_window | layout_rtl);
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

TEST(dialog_template_patcher, dialogs_from_the_patched_template_are_mirrored)
{
    ks::mirror_dialog_templates();
    const HWND dialog =
        ::CreateDialogParamW(executable(), MAKEINTRESOURCEW(102), nullptr, &passive_dialog_procedure, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)) & layout_rtl, layout_rtl);
    // Message boxes owned by it read right to left.
    EXPECT_EQ(ks::message_box_style(MB_OK | MB_ICONEXCLAMATION, dialog),
              static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION | MB_RTLREADING));
    ::DestroyWindow(dialog);
}

TEST(dialog_template_patcher, templates_come_from_the_resource_module)
{
    test_resource_module module;
    ks::mirror_dialog_templates();
    EXPECT_EQ(extended_style(module.get(), 102), app_window | layout_rtl);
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
