#include "localisation/language.h"

#include "uninstall/product_identity.h"

#include "support/registry_sandbox.h"

#include <gtest/gtest.h>

namespace {

using ks::test::registry_sandbox;

const std::wstring product_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel 6";

// The user the seam pretends to be. Wine decides the real user language per process from its Unix
// locale; a table over many languages in one process needs the seam.
LANGID fake_langid = 0x0409;
LANGID WINAPI fake_default_langid()
{
    return fake_langid;
}
LCID WINAPI fake_default_lcid()
{
    return MAKELCID(fake_langid, SORT_DEFAULT);
}

class language_test : public ::testing::Test {
protected:
    registry_sandbox sandbox{{product_key}};

    void SetUp() override
    {
        ks::set_application_code(518);
        ks::set_user_locale_source({&fake_default_langid, &fake_default_lcid});
    }
    void TearDown() override
    {
        ks::set_user_locale_source(ks::system_user_locale_source());
        ks::set_language(ks::lang_french);
    }
    static void act_as(LANGID langid) { fake_langid = langid; }
};

TEST_F(language_test, startup_rule_over_user_languages_and_stored_values)
{
    enum stored_kind { none, number, text, wide_number };
    struct row {
        const char* what;
        LANGID user;
        stored_kind kind;
        DWORD stored;
        int expected;
    };
    const row rows[] = {
        {"French user", 0x040C, none, 0, ks::lang_french},
        {"French (Canada) user", 0x0C0C, none, 0, ks::lang_french},
        {"English user", 0x0409, none, 0, ks::lang_english},
        {"Danish is not offered", 0x0406, none, 0, ks::lang_english},
        {"Dutch is offered but not complete", 0x0413, none, 0, ks::lang_english},
        {"Turkish", 0x041F, none, 0, ks::lang_turkish},
        {"Italian", 0x0410, none, 0, ks::lang_italian},
        {"Hungarian", 0x040E, none, 0, ks::lang_hungarian},
        {"Chinese (Taiwan) is not matched", 0x0404, none, 0, ks::lang_english},
        {"Chinese (PRC) is not complete", 0x0804, none, 0, ks::lang_english},
        {"Croatian matches Serbian, not complete", 0x041A, none, 0, ks::lang_english},
        {"Japanese, not offered", 0x0411, none, 0, ks::lang_english},
        {"stored German on an English system", 0x0409, number, 2, ks::lang_german},
        {"stored French on a German system", 0x0407, number, 0, ks::lang_french},
        {"stored Hebrew is not complete", 0x0409, number, 16, ks::lang_english},
        {"stored Danish is applied though not offered, then not complete", 0x0407, number, 6, ks::lang_english},
        {"stored as text is ignored", 0x0407, text, 2, ks::lang_german},
        {"stored number out of range is ignored", 0x0407, number, 21, ks::lang_german},
        {"stored number far out of range is ignored", 0x0407, number, 0xFFFFFFFF, ks::lang_german},
        {"stored REG_DWORD of 8 bytes is ignored", 0x0407, wide_number, 1, ks::lang_german},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, product_key.c_str());
        registry_sandbox::set_text(product_key, L"UninstallString", L"C:\\P\\App\\Uninstall.exe");
        switch (r.kind) {
        case none:
            break;
        case number:
            registry_sandbox::set_dword(product_key, L"KsLanguage", r.stored);
            break;
        case text:
            registry_sandbox::set_text(product_key, L"KsLanguage", std::to_wstring(r.stored));
            break;
        case wide_number: {
            const unsigned long long wide = r.stored;
            registry_sandbox::set_value(product_key, L"KsLanguage", REG_DWORD, &wide, sizeof(wide));
            break;
        }
        }
        act_as(r.user);
        ks::set_language(ks::lang_spanish);
        ks::choose_startup_language();
        EXPECT_EQ(ks::current_language().number(), r.expected);
        EXPECT_FALSE(ks::current_language().right_to_left());
    }
}

TEST_F(language_test, missing_product_key_keeps_the_automatic_choice)
{
    act_as(0x0407);
    ks::choose_startup_language();
    EXPECT_EQ(ks::current_language().number(), ks::lang_german);
}

TEST_F(language_test, unreadable_product_key_keeps_the_automatic_choice)
{
    registry_sandbox::set_dword(product_key, L"KsLanguage", 2);
    registry_sandbox::deny_all_access(product_key);
    act_as(0x0410);
    ks::choose_startup_language();
    EXPECT_EQ(ks::current_language().number(), ks::lang_italian);
}

TEST_F(language_test, chinese_sublanguages)
{
    struct row {
        LANGID user;
        int expected;
    };
    for (const row& r : {row{0x0804, ks::lang_chinese_simplified}, row{0x1004, ks::lang_chinese_simplified},
                         row{0x0404, ks::lang_english}, row{0x0C04, ks::lang_english}}) {
        SCOPED_TRACE(r.user);
        act_as(r.user);
        EXPECT_EQ(ks::language_from_user_settings(ks::product_language_set), r.expected);
    }
}

TEST_F(language_test, empty_set_means_the_objects_own_set_of_french_only)
{
    for (LANGID user : {0x0409, 0x0407, 0x040C, 0x0411}) {
        SCOPED_TRACE(user);
        act_as(user);
        EXPECT_EQ(ks::language_from_user_settings(0), ks::lang_french);
    }
    act_as(0x0407);
    EXPECT_EQ(ks::language_from_user_settings(1u << ks::lang_german), ks::lang_german);
    EXPECT_EQ(ks::language_from_user_settings(1u << ks::lang_italian), ks::lang_french);
}

TEST_F(language_test, lcid_rule_and_locale_names)
{
    act_as(0x0C0C);
    EXPECT_EQ(ks::language_lcid(ks::lang_french), 0x040Cu);
    EXPECT_EQ(ks::locale_name_for(ks::lang_french), "fr-CA");
    EXPECT_EQ(ks::locale_name_for(ks::lang_english), "en-US");

    act_as(0x040C);
    EXPECT_EQ(ks::language_lcid(ks::lang_french), MAKELCID(0x040C, SORT_DEFAULT));
    EXPECT_EQ(ks::locale_name_for(ks::lang_french), "fr-FR");
    EXPECT_EQ(ks::locale_name_for(ks::lang_turkish), "tr-TR");

    ks::set_language(ks::lang_german);
    EXPECT_EQ(ks::current_language().lcid(), 0x0407u);
}

TEST_F(language_test, tables_cover_exactly_the_21_languages)
{
    const LANGID langids[] = {0x040C, 0x0409, 0x0407, 0x0C0A, 0x0816, 0x0413, 0x0406, 0x041F, 0x0402, 0x0418, 0x0804,
                              0x0410, 0x0405, 0x0414, 0x0408, 0x0415, 0x040D, 0x042A, 0x0411, 0x040E, 0x081A};
    int complete = 0;
    for (int n = 0; n < ks::language_count; ++n) {
        EXPECT_EQ(ks::language_langid(n), langids[n]) << n;
        complete += ks::is_complete_language(n) ? 1 << n : 0;
    }
    EXPECT_EQ(complete, 0x80A9F);
    EXPECT_EQ(ks::language_langid(21), 0);
    EXPECT_FALSE(ks::is_complete_language(-1));
    EXPECT_THROW(ks::set_language(21), std::out_of_range);
}

TEST_F(language_test, only_hebrew_is_written_right_to_left)
{
    for (int n = 0; n < ks::language_count; ++n) {
        EXPECT_EQ(ks::is_right_to_left(n), n == ks::lang_hebrew) << n;
    }
    EXPECT_TRUE(ks::set_language(ks::lang_hebrew));
    EXPECT_TRUE(ks::current_language().right_to_left());
    EXPECT_FALSE(ks::set_language(ks::lang_english));
}

TEST_F(language_test, set_language_empties_the_resource_module)
{
    ks::set_language(ks::lang_english);
    ks::current_language().set_resource_module(reinterpret_cast<HMODULE>(0x1000));
    ks::set_language(ks::lang_english);
    EXPECT_EQ(ks::resource_module(), ::GetModuleHandleW(nullptr));
}

TEST(language_object, starts_french_with_the_french_thread_locale)
{
    const ks::language& object = ks::current_language();
    EXPECT_EQ(object.number(), ks::lang_french);
    EXPECT_EQ(object.language_set(), 1u);
    EXPECT_FALSE(object.right_to_left());
    EXPECT_EQ(LANGIDFROMLCID(::GetThreadLocale()), 0x040C);
    // The thread's ANSI code page is then Western European, which the 8-bit uninstall log relies on.
    wchar_t code_page[8] = {};
    ASSERT_GT(::GetLocaleInfoW(::GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, code_page, 8), 0);
    EXPECT_STREQ(code_page, L"1252");
}

} // namespace
