#include "product/product_texts.h"

#include "localisation/language.h"
#include "product/application_id.h"
#include "product/product_identity.h"
#include "support/scoped_application_code.h"
#include "support/test_versions.h"

#include <gtest/gtest.h>

namespace {

using ks::test::test_version_block;

class product_texts_test : public ::testing::Test {
protected:
    ks::test::scoped_application_code application_code{ks::uninstaller_application_code};

    void TearDown() override { ks::set_language(ks::lang_french); }
};

TEST_F(product_texts_test, shipped_block_reads_in_every_language)
{
    const ks::version_info info = ks::own_version_info();
    for (int language : {ks::lang_french, ks::lang_english, ks::lang_german, ks::lang_turkish}) {
        SCOPED_TRACE(language);
        ks::set_language(language);
        EXPECT_EQ(ks::product_name(info), L"Uninstall");
        EXPECT_EQ(ks::product_text(info), L"Uninstall 2.04a");
    }
}

TEST_F(product_texts_test, application_id_comes_from_the_version_block)
{
    EXPECT_EQ(ks::application_id(), L"");
    ks::resolve_application_id();
    EXPECT_EQ(ks::application_id(), L"Tavrel6");
}

TEST_F(product_texts_test, application_id_falls_back_to_product_name_then_file_name)
{
    EXPECT_EQ(
        ks::application_id_from(test_version_block(KS_TEST_VERSION_TWO_TRANSLATIONS), L"C:\\P\\App\\setup.tool.exe"),
        L"First");
    EXPECT_EQ(ks::application_id_from(test_version_block(KS_TEST_VERSION_ANSI_ONLY), L"C:\\P\\App\\setup.tool.exe"),
              L"setup.tool");
}

TEST_F(product_texts_test, special_build_names_the_family_in_german)
{
    const ks::version_info info = test_version_block(KS_TEST_VERSION_MARKED);
    struct row {
        int language;
        const wchar_t* name;
    };
    for (const row& r : {row{ks::lang_german, L"Tavrel Fallowby 6"}, row{ks::lang_english, L"Tavrel Brenlo 6"},
                         row{ks::lang_french, L"Tavrel Tavrel 6"}}) {
        SCOPED_TRACE(r.language);
        ks::set_language(r.language);
        EXPECT_EQ(ks::product_name(info), r.name);
    }
}

TEST_F(product_texts_test, without_special_build_german_reads_the_other_name)
{
    const ks::version_info info = test_version_block(KS_TEST_VERSION_MASKED);
    ks::set_language(ks::lang_german);
    EXPECT_EQ(ks::product_name(info), L"Brenlo 6");
    ks::set_language(ks::lang_french);
    EXPECT_EQ(ks::product_name(info), L"Tavrel 6");
}

TEST_F(product_texts_test, other_family_and_codes_outside_the_families)
{
    const ks::version_info info = test_version_block(KS_TEST_VERSION_OTHER_FAMILY);
    ks::set_language(ks::lang_german);
    ks::set_application_code(257);
    EXPECT_EQ(ks::product_name(info), L"Quandle Quorrel 3");
    ks::set_language(ks::lang_english);
    EXPECT_EQ(ks::product_name(info), L"Quandle Quandle 3");
    ks::set_application_code(1030);
    ks::set_language(ks::lang_german);
    EXPECT_EQ(ks::product_name(test_version_block(KS_TEST_VERSION_MASKED)), L"Tavrel 6");
}

TEST_F(product_texts_test, build_marks_follow_the_masked_flags)
{
    const ks::version_info marked = test_version_block(KS_TEST_VERSION_MARKED);
    EXPECT_EQ(marked.file_flags(), 0x0Bu);
    ks::set_language(ks::lang_french);
    EXPECT_EQ(ks::product_text(marked), L"Tavrel Tavrel 6 6.0 b\u00EAta \u2013 Private \u2013 Debug");
    ks::set_language(ks::lang_english);
    EXPECT_EQ(ks::product_text(marked), L"Tavrel Brenlo 6 6.0 beta \u2013 Private \u2013 Debug");

    const ks::version_info masked = test_version_block(KS_TEST_VERSION_MASKED);
    EXPECT_EQ(masked.file_flags(), 0u);
    EXPECT_EQ(ks::product_text(masked), L"Brenlo 6 6.0 b\u00EAta");
}

TEST_F(product_texts_test, application_caption)
{
    ks::set_language(ks::lang_english);
    EXPECT_EQ(ks::application_caption(false), L"Uninstaller");
    EXPECT_EQ(ks::application_caption(true), L"Uninstaller \u2013 Brenlo 6.04f");
    ks::set_language(ks::lang_french);
    EXPECT_EQ(ks::application_caption(false), L"Désinstalleur");
    EXPECT_EQ(ks::application_caption(true), L"Désinstalleur \u2013 Tavrel 6.04f");
    ks::set_language(ks::lang_turkish);
    EXPECT_EQ(ks::application_caption(true), L"Kaldır \u2013 Brenlo 6.04f");
}

TEST_F(product_texts_test, missing_version_block_reads_as_empty)
{
    EXPECT_EQ(ks::product_text(ks::version_info()), L"");
}

} // namespace
