#include "localisation/language.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <optional>
#include <string>
#include <tuple>

namespace {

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
    void SetUp() override { ks::set_user_locale_source({&fake_default_langid, &fake_default_lcid}); }
    void TearDown() override
    {
        ks::set_user_locale_source(ks::system_user_locale_source());
        ks::set_language(ks::lang_french);
    }
    static void act_as(LANGID langid) { fake_langid = langid; }
};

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

TEST_F(language_test, the_c_run_time_takes_the_languages_locale)
{
    struct row {
        const char* name;
        std::optional<std::string> spelled;
    };
    // Hindi is written only in Unicode: no code page, no spelling.
    for (const row& r : {row{"fr-FR", "FRA_FRA.1252"}, row{"fr-CA", "FRC_CAN.1252"}, row{"tr-TR", "TRK_TUR.1254"},
                         row{"hu-HU", "HUN_HUN.1250"}, row{"es-419", "ESJ_419.1252"}, row{"hi-IN", std::nullopt},
                         row{"", std::nullopt}, row{"xx-QQ", std::nullopt}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ks::c_run_time_locale_name(r.name), r.spelled);
    }
    // The user's own locale is the empty name, when the system's code page is its own.
    wchar_t user[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(::GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH), 0);
    const std::string user_name(user, user + std::wcslen(user));
    wchar_t code_page[8] = {};
    ASSERT_GT(::GetLocaleInfoEx(user, LOCALE_IDEFAULTANSICODEPAGE, code_page, 8), 0);
    ASSERT_EQ(std::to_wstring(::GetACP()), code_page) << "a user whose locale is not in the system's code page";
    EXPECT_EQ(ks::c_run_time_locale_name(user_name), std::string());

    const std::string before = std::setlocale(LC_ALL, nullptr);
    struct category {
        int id;
        const char* name;
    };
    const category categories[] = {
        {LC_CTYPE, "ctype"}, {LC_COLLATE, "collate"}, {LC_TIME, "time"}, {LC_MONETARY, "monetary"}};
    for (const auto& [user, number, locale] :
         {std::tuple{LANGID{0x0407}, ks::lang_german, "German_Germany.1252"},
          std::tuple{LANGID{0x0C0C}, ks::lang_french, "French_Canada.1252"},
          std::tuple{LANGID{0x0409}, ks::lang_turkish, "Turkish_Turkey.1254"},
          std::tuple{LANGIDFROMLCID(::GetUserDefaultLCID()), ks::lang_english, "English_United States.1252"}}) {
        SCOPED_TRACE(locale);
        act_as(user);
        ks::apply_process_locale(number);
        for (const category& c : categories) {
            EXPECT_STREQ(std::setlocale(c.id, nullptr), locale) << c.name;
        }
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }
    std::setlocale(LC_ALL, before.c_str());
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
