#include "platform/version_info.h"

#include "localisation/language.h"
#include "uninstall/product_identity.h"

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

class version_info_test : public ::testing::Test {
protected:
    void SetUp() override { ks::set_application_code(518); }
};

TEST_F(version_info_test, shipped_block_reads_in_every_language)
{
    const ks::version_info info = ks::own_version_info();
    EXPECT_EQ(info.translation_keys(), std::vector<std::wstring>{L"040004b0"});
    EXPECT_EQ(info.file_flags(), 0u);
    EXPECT_EQ(info.string_value(L"ApplicationId"), L"Tavrel6");
    EXPECT_EQ(info.string_value(L"SpecialBuild"), L"");
    EXPECT_EQ(info.product_version(), L"2.04a");
    EXPECT_NE(info.legal_notice().find(L"Kestrin"), std::wstring::npos);
    for (int language : {ks::lang_french, ks::lang_english, ks::lang_german, ks::lang_turkish}) {
        SCOPED_TRACE(language);
        ks::set_language(language);
        EXPECT_EQ(info.product_name(), L"Uninstall");
        EXPECT_EQ(info.product_text(), L"Uninstall 2.04a");
    }
}

TEST_F(version_info_test, application_id_comes_from_the_version_block)
{
    EXPECT_EQ(ks::application_id(), L"");
    ks::resolve_application_id();
    EXPECT_EQ(ks::application_id(), L"Tavrel6");
}

TEST_F(version_info_test, application_id_falls_back_to_product_name_then_file_name)
{
    EXPECT_EQ(ks::application_id_from(test_block(2), L"C:\\P\\App\\setup.tool.exe"), L"First");
    EXPECT_EQ(ks::application_id_from(test_block(3), L"C:\\P\\App\\setup.tool.exe"), L"setup.tool");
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
    EXPECT_EQ(none.product_text(), L"");
    EXPECT_EQ(none.file_flags(), 0u);
}

// The special-build answer is kept for the process, so each answer has a test (a process) of its own.
TEST_F(version_info_test, special_build_names_the_family_in_german)
{
    const ks::version_info info = test_block(4);
    struct row {
        int language;
        const wchar_t* name;
    };
    for (const row& r : {row{ks::lang_german, L"Tavrel Fallowby 6"}, row{ks::lang_english, L"Tavrel Brenlo 6"},
                         row{ks::lang_french, L"Tavrel Tavrel 6"}}) {
        SCOPED_TRACE(r.language);
        ks::set_language(r.language);
        EXPECT_EQ(info.product_name(), r.name);
    }
}

TEST_F(version_info_test, without_special_build_german_reads_the_other_name)
{
    const ks::version_info info = test_block(5);
    ks::set_language(ks::lang_german);
    EXPECT_EQ(info.product_name(), L"Brenlo 6");
    ks::set_language(ks::lang_french);
    EXPECT_EQ(info.product_name(), L"Tavrel 6");
}

TEST_F(version_info_test, other_family_and_codes_outside_the_families)
{
    const ks::version_info info = test_block(6);
    ks::set_language(ks::lang_german);
    ks::set_application_code(257);
    EXPECT_EQ(info.product_name(), L"Quandle Quorrel 3");
    ks::set_language(ks::lang_english);
    EXPECT_EQ(info.product_name(), L"Quandle Quandle 3");
    ks::set_application_code(1030);
    ks::set_language(ks::lang_german);
    EXPECT_EQ(test_block(5).product_name(), L"Tavrel 6");
}

TEST_F(version_info_test, build_marks_follow_the_masked_flags)
{
    const ks::version_info marked = test_block(4);
    EXPECT_EQ(marked.file_flags(), 0x0Bu);
    ks::set_language(ks::lang_french);
    EXPECT_EQ(marked.product_text(), L"Tavrel Tavrel 6 6.0 b\u00EAta \u2013 Private \u2013 Debug");
    ks::set_language(ks::lang_english);
    EXPECT_EQ(marked.product_text(), L"Tavrel Brenlo 6 6.0 beta \u2013 Private \u2013 Debug");

    const ks::version_info masked = test_block(5);
    EXPECT_EQ(masked.file_flags(), 0u);
    EXPECT_EQ(masked.product_text(), L"Brenlo 6 6.0 b\u00EAta");
}

} // namespace
