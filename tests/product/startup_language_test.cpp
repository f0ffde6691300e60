#include "product/startup_language.h"

#include "localisation/language.h"
#include "product/product_identity.h"

#include "support/registry_sandbox.h"
#include "support/scoped_application_code.h"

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

class startup_language_test : public ::testing::Test {
protected:
    registry_sandbox sandbox{{product_key}};
    ks::test::scoped_application_code application_code{ks::uninstaller_application_code};

    void SetUp() override { ks::set_user_locale_source({&fake_default_langid, &fake_default_lcid}); }
    void TearDown() override
    {
        ks::set_user_locale_source(ks::system_user_locale_source());
        ks::set_language(ks::lang_french);
    }
    static void act_as(LANGID langid) { fake_langid = langid; }
};

TEST_F(startup_language_test, startup_rule_over_user_languages_and_stored_values)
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

TEST_F(startup_language_test, missing_product_key_keeps_the_automatic_choice)
{
    act_as(0x0407);
    ks::choose_startup_language();
    EXPECT_EQ(ks::current_language().number(), ks::lang_german);
}

TEST_F(startup_language_test, unreadable_product_key_keeps_the_automatic_choice)
{
    registry_sandbox::set_dword(product_key, L"KsLanguage", 2);
    registry_sandbox::deny_all_access(product_key);
    act_as(0x0410);
    ks::choose_startup_language();
    EXPECT_EQ(ks::current_language().number(), ks::lang_italian);
}

} // namespace
