#include "localisation/language.h"

#include "platform/w2a_codecvt.h"

#include <array>
#include <clocale>
#include <cstring>
#include <locale>
#include <optional>
#include <stdexcept>

namespace ks {

namespace {

struct language_row {
    LANGID langid;
    WORD primary;
    bool complete;
};

// Indexed by language number.
constexpr std::array<language_row, language_count> language_table{{
    {0x040C, 0x0C, true},  // French
    {0x0409, 0x09, true},  // English
    {0x0407, 0x07, true},  // German
    {0x0C0A, 0x0A, true},  // Spanish
    {0x0816, 0x16, true},  // Portuguese
    {0x0413, 0x13, false}, // Dutch
    {0x0406, 0x06, false}, // Danish
    {0x041F, 0x1F, true},  // Turkish
    {0x0402, 0x02, false}, // Bulgarian
    {0x0418, 0x18, true},  // Romanian
    {0x0804, 0x04, false}, // Chinese (simplified): sublanguage 2 or 4 only
    {0x0410, 0x10, true},  // Italian
    {0x0405, 0x05, false}, // Czech
    {0x0414, 0x14, false}, // Norwegian (Bokmål)
    {0x0408, 0x08, false}, // Greek
    {0x0415, 0x15, false}, // Polish
    {0x040D, 0x0D, false}, // Hebrew
    {0x042A, 0x2A, false}, // Vietnamese
    {0x0411, 0x11, false}, // Japanese
    {0x040E, 0x0E, true},  // Hungarian
    {0x081A, 0x1A, false}, // Serbian (Latin), also Croatian and Bosnian
}};

bool valid(int number) noexcept
{
    return number >= 0 && number < language_count;
}

user_locale_source& locale_source() noexcept
{
    static user_locale_source source = system_user_locale_source();
    return source;
}

} // namespace

user_locale_source system_user_locale_source()
{
    return {&::GetUserDefaultLangID, &::GetUserDefaultLCID};
}

void set_user_locale_source(const user_locale_source& source)
{
    locale_source() = source;
}

LANGID language_langid(int number)
{
    return valid(number) ? language_table[static_cast<std::size_t>(number)].langid : 0;
}

bool is_complete_language(int number)
{
    return valid(number) && language_table[static_cast<std::size_t>(number)].complete;
}

bool is_right_to_left(int number)
{
    if (!valid(number)) {
        return false;
    }
    // LOCALESIGNATURE: four DWORDs of Unicode subset bits, then code page bits. Subset bit 123 (bit 27
    // of the fourth DWORD) marks a right-to-left layout.
    wchar_t signature[16] = {};
    if (::GetLocaleInfoW(MAKELCID(language_langid(number), SORT_DEFAULT), LOCALE_FONTSIGNATURE, signature, 16) > 0) {
        DWORD usb[4] = {};
        static_assert(sizeof(usb) <= sizeof(signature));
        std::memcpy(usb, signature, sizeof(usb));
        return (usb[3] & (1u << 27)) != 0;
    }
    return number == lang_hebrew;
}

LCID language_lcid(int number)
{
    const LANGID langid = language_langid(number);
    const LCID user = locale_source().default_lcid();
    if (LANGIDFROMLCID(user) == langid) {
        return user;
    }
    return MAKELCID(langid, SORT_DEFAULT);
}

std::string locale_name_for(int number)
{
    LCID lcid = language_lcid(number);
    if (PRIMARYLANGID(locale_source().default_langid()) == PRIMARYLANGID(LANGIDFROMLCID(lcid))) {
        lcid = locale_source().default_lcid();
    }
    wchar_t name[85] = {};
    if (::LCIDToLocaleName(lcid, name, 85, 0) == 0) {
        return {};
    }
    return narrow(name, CP_ACP);
}

namespace {

// A locale's value of one kind, empty when it has none or it is not plain ASCII.
std::string ascii_locale_info(const std::wstring& name, LCTYPE kind)
{
    wchar_t value[16] = {};
    if (::GetLocaleInfoEx(name.c_str(), kind, value, 16) <= 1) {
        return {};
    }
    return narrow_ascii(value);
}

} // namespace

std::optional<std::string> c_run_time_locale_name(const std::string& locale_name)
{
    if (locale_name.empty() || locale_name.size() >= LOCALE_NAME_MAX_LENGTH) {
        return std::nullopt;
    }
    const std::wstring name(locale_name.begin(), locale_name.end());
    const std::string language = ascii_locale_info(name, LOCALE_SABBREVLANGNAME);
    const std::string country = ascii_locale_info(name, LOCALE_SABBREVCTRYNAME);
    const std::string code_page = ascii_locale_info(name, LOCALE_IDEFAULTANSICODEPAGE);
    // A locale written only in Unicode has no code page that the run time could use.
    if (language.empty() || country.empty() || code_page.empty() || code_page == "0") {
        return std::nullopt;
    }
    // The user's own locale in the system's code page is what the empty name means to the run time,
    // which finds it without searching its list of locales as it does for any other name.
    wchar_t user[LOCALE_NAME_MAX_LENGTH] = {};
    if (::GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH) > 0 &&
        ::CompareStringOrdinal(user, -1, name.c_str(), -1, TRUE) == CSTR_EQUAL &&
        code_page == std::to_string(::GetACP())) {
        return std::string();
    }
    return language + '_' + country + '.' + code_page;
}

void apply_process_locale(int number)
{
    const std::string name = locale_name_for(number);
    // MinGW's standard library knows only the classic locale: every other name, even the empty one,
    // is rejected, so the chain has to end there.
    std::locale chosen = std::locale::classic();
    try {
        chosen = std::locale(name);
    } catch (const std::exception&) {
        try {
            chosen = std::locale("");
        } catch (const std::exception&) {
            chosen = std::locale::classic();
        }
    }
    std::locale::global(std::locale(
        std::locale(), chosen, std::locale::collate | std::locale::ctype | std::locale::monetary | std::locale::time));

    std::setlocale(LC_ALL, "C");
    // The C run time may not know the locale by its name (msvcrt refuses "fr-FR" and stays at "C"), so
    // it is asked first in the spelling that it has always read; one that refuses that gets the name.
    const std::optional<std::string> spelled = c_run_time_locale_name(name);
    std::string run_time_name = name;
    if (spelled && std::setlocale(LC_CTYPE, spelled->c_str()) != nullptr) {
        run_time_name = *spelled;
    } else {
        std::setlocale(LC_CTYPE, run_time_name.c_str());
    }
    std::setlocale(LC_COLLATE, run_time_name.c_str());
    std::setlocale(LC_TIME, run_time_name.c_str());
    std::setlocale(LC_MONETARY, run_time_name.c_str());
}

language::language(int locale_number) : locale_number_(locale_number), lcid_(language_lcid(lang_french))
{
    _configthreadlocale(_DISABLE_PER_THREAD_LOCALE);
    apply_process_locale(locale_number);
    ::SetThreadLocale(lcid_);
}

language& language::instance(int locale_number)
{
    static language object(locale_number);
    return object;
}

HMODULE language::resource_module() noexcept
{
    if (resource_module_ == nullptr) {
        resource_module_ = ::GetModuleHandleW(nullptr);
    }
    return resource_module_;
}

language& current_language()
{
    return language::instance(lang_french);
}

bool set_language(int number)
{
    if (!valid(number)) {
        throw std::out_of_range("language number");
    }
    // An object made here starts with this language's process locale rather than with French's, which
    // would be replaced at once: applying a locale costs the C run time a look-up of its name for each
    // category.
    language& object = language::instance(number);
    if (number != object.locale_number_) {
        apply_process_locale(number);
        object.locale_number_ = number;
    }
    object.number_ = number;
    object.lcid_ = language_lcid(number);
    object.resource_module_ = nullptr;
    object.right_to_left_ = is_right_to_left(number);
    return object.right_to_left_;
}

int language_from_user_settings(DWORD language_set)
{
    if (language_set == 0) {
        language_set = current_language().language_set();
    }
    const LANGID user = locale_source().default_langid();
    const WORD primary = PRIMARYLANGID(user);
    const WORD sub = SUBLANGID(user);
    for (int n = 0; n < language_count; ++n) {
        if (language_table[static_cast<std::size_t>(n)].primary != primary) {
            continue;
        }
        if (n == lang_chinese_simplified && sub != SUBLANG_CHINESE_SIMPLIFIED && sub != SUBLANG_CHINESE_SINGAPORE) {
            continue;
        }
        if (language_set & (1u << n)) {
            return n;
        }
        break;
    }
    return (language_set & (1u << lang_english)) ? lang_english : lang_french;
}

HMODULE resource_module()
{
    return current_language().resource_module();
}

} // namespace ks
