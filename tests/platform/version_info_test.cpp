/*
 * Checks how ks::version_info reads version resources: the program's own block, and test blocks
 * picked by resource id. Strings are read through a translation key, so a block without a usable
 * key has no strings.
 */
#include "platform/version_info.h"

#include "support/test_versions.h"

#include <gtest/gtest.h>

namespace {

using ks::test::test_version_block;

class version_info_test : public ::testing::Test {};

TEST_F(version_info_test, shipped_block)
{
    const ks::version_info info = ks::own_version_info();
    // A key is eight hexadecimal digits, the language and then the code page; 04b0 is 1200, which
    // is Unicode.
    EXPECT_EQ(info.translation_keys(), std::vector<std::wstring>{L"040004b0"});
    EXPECT_EQ(info.file_flags(), 0u);
    EXPECT_EQ(info.string_value(L"ApplicationId"), L"Tavrel6");
    EXPECT_EQ(info.string_value(L"SpecialBuild"), L"");
    EXPECT_EQ(info.product_version(), L"2.04a");
    EXPECT_NE(info.legal_notice().find(L"Kestrin"), std::wstring::npos);
}

TEST_F(version_info_test, only_the_first_unicode_translation_is_read)
{
    const ks::version_info two = test_version_block(KS_TEST_VERSION_TWO_TRANSLATIONS);
    // Both Unicode translations are listed, but strings come from the first one alone.
    EXPECT_EQ(two.translation_keys(), (std::vector<std::wstring>{L"040904b0", L"040c04b0"}));
    EXPECT_EQ(two.string_value(L"ProductName"), L"First");
    EXPECT_EQ(two.product_version(), L"");

    const ks::version_info ansi = test_version_block(KS_TEST_VERSION_ANSI_ONLY);
    // With no Unicode translation there is no key, so even a name the block may hold reads as
    // empty.
    EXPECT_TRUE(ansi.translation_keys().empty());
    EXPECT_EQ(ansi.string_value(L"ProductName"), L"");
    EXPECT_EQ(ansi.string_value(L"ApplicationId"), L"");
}

// Every missing piece reads as empty: no block at all, a block given with no bytes, and names or parts
// that a real block lacks.
TEST_F(version_info_test, missing_pieces_read_as_empty)
{
    const ks::version_info marked = test_version_block(KS_TEST_VERSION_MARKED);
    // These two checks show that the block has flags and a product name, so the empty results
    // below come from the size of zero.
    ASSERT_EQ(marked.file_flags(), 0x0Bu);
    ASSERT_FALSE(marked.string_value(L"ProductName").empty());
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(KS_TEST_VERSION_MARKED), RT_VERSION);
    ASSERT_NE(found, nullptr);
    // The pointer is to a real block and only the size is zero, so the size must be respected
    // before anything is read.
    const ks::version_info no_bytes(::LockResource(::LoadResource(module, found)), 0);
    const ks::version_info none;
    for (const ks::version_info* info : {&none, &no_bytes}) {
        SCOPED_TRACE(info == &none ? "no block" : "no bytes");
        EXPECT_EQ(info->string_value(L"ProductName"), L"");
        EXPECT_EQ(info->product_version(), L"");
        EXPECT_EQ(info->legal_notice(), L"");
        EXPECT_EQ(info->file_flags(), 0u);
        EXPECT_TRUE(info->translation_keys().empty());
    }
    EXPECT_EQ(marked.string_value(L"NoSuchName"), L"");
    EXPECT_EQ(test_version_block(KS_TEST_VERSION_TWO_TRANSLATIONS).product_version(), L"");
}

} // namespace
