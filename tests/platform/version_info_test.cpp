#include "platform/version_info.h"

#include <gtest/gtest.h>

namespace {

ks::version_info test_block(int id)
{
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(16));
    EXPECT_NE(info, nullptr) << "version block " << id;
    if (info == nullptr) {
        return {};
    }
    return ks::version_info(::LockResource(::LoadResource(module, info)), ::SizeofResource(module, info));
}

class version_info_test : public ::testing::Test {};

TEST_F(version_info_test, shipped_block)
{
    const ks::version_info info = ks::own_version_info();
    EXPECT_EQ(info.translation_keys(), std::vector<std::wstring>{L"040004b0"});
    EXPECT_EQ(info.file_flags(), 0u);
    EXPECT_EQ(info.string_value(L"ApplicationId"), L"Tavrel6");
    EXPECT_EQ(info.string_value(L"SpecialBuild"), L"");
    EXPECT_EQ(info.product_version(), L"2.04a");
    EXPECT_NE(info.legal_notice().find(L"Kestrin"), std::wstring::npos);
}

TEST_F(version_info_test, only_the_first_unicode_translation_is_read)
{
    const ks::version_info two = test_block(2);
    EXPECT_EQ(two.translation_keys(), (std::vector<std::wstring>{L"040904b0", L"040c04b0"}));
    EXPECT_EQ(two.string_value(L"ProductName"), L"First");
    EXPECT_EQ(two.product_version(), L"");

    const ks::version_info ansi = test_block(3);
    EXPECT_TRUE(ansi.translation_keys().empty());
    EXPECT_EQ(ansi.string_value(L"ProductName"), L"");
    EXPECT_EQ(ansi.string_value(L"ApplicationId"), L"");
}

TEST_F(version_info_test, missing_resource_reads_as_empty)
{
    const ks::version_info none;
    EXPECT_EQ(none.string_value(L"ProductName"), L"");
    EXPECT_EQ(none.file_flags(), 0u);
}

// The special-build answer is kept for the process, so each answer has a test (a process) of its own.
} // namespace
