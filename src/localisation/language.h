#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace ks {

// The 21 user-interface languages, by language number.
enum : int {
    lang_french = 0,
    lang_english = 1,
    lang_german = 2,
    lang_spanish = 3,
    lang_portuguese = 4,
    lang_dutch = 5,
    lang_danish = 6,
    lang_turkish = 7,
    lang_bulgarian = 8,
    lang_romanian = 9,
    lang_chinese_simplified = 10,
    lang_italian = 11,
    lang_czech = 12,
    lang_norwegian = 13,
    lang_greek = 14,
    lang_polish = 15,
    lang_hebrew = 16,
    lang_vietnamese = 17,
    lang_japanese = 18,
    lang_hungarian = 19,
    lang_serbian_latin = 20,
};
constexpr int language_count = 21;

// The languages the product offers (bit n = language number n).
constexpr DWORD product_language_set = 0x18CFBF;

// The process-wide language object: which language is in force and where resources come from.
class language {
public:
    DWORD language_set() const noexcept { return set_; }
    int number() const noexcept { return number_; }
    LCID lcid() const noexcept { return lcid_; }
    bool right_to_left() const noexcept { return right_to_left_; }

    // The module that texts, dialog templates and raw resources are read from; the executable's own
    // module while nothing else is set.
    HMODULE resource_module() noexcept;
    void set_resource_module(HMODULE module) noexcept { resource_module_ = module; }

private:
    friend language& current_language();
    friend bool set_language(int number);
    // The object, made on first use with the process locale of locale_number (see set_language).
    static language& instance(int locale_number);
    explicit language(int locale_number);

    DWORD set_ = 1;
    int number_ = lang_french;
    // The language whose process locale is in force.
    int locale_number_;
    LCID lcid_ = 0;
    HMODULE resource_module_ = nullptr;
    bool right_to_left_ = false;
};

// The language object, created on first use.
language& current_language();

// Switches the language object to a language number (0 to 20) and returns its right-to-left flag.
// A number outside that range raises std::out_of_range.
bool set_language(int number);

// The user's Windows language if the set offers it, else English if offered, else French.
// A set of 0 means the language object's own set.
int language_from_user_settings(DWORD language_set);

// Table look-ups over the 21 language numbers; a number outside 0 to 20 gives 0 or false.
LANGID language_langid(int number);
bool is_complete_language(int number);
bool is_right_to_left(int number);

// The locale identifier for a language: the user's own when it has the same language id, else the
// language id with default sort.
LCID language_lcid(int number);

// 8-bit locale name of a language ("fr-FR"), or empty when it cannot be named.
std::string locale_name_for(int number);

// The same locale as a locale name ("fr-FR") spelled as C run times read it: the language's and the
// country's abbreviations and the ANSI code page ("FRA_FRA.1252"), or the empty name when it is the
// user's own locale and its code page the system's. None when the name is empty or unknown, or the
// locale has no ANSI code page.
std::optional<std::string> c_run_time_locale_name(const std::string& locale_name);

// Sets the C run time's locale and the standard library's global locale for a language.
void apply_process_locale(int number);

// Shortcut for current_language().resource_module().
HMODULE resource_module();

// The one lookup order for resources: the resource module first and then, when that is another module
// than the executable and the lookup finds nothing there, the executable. The lookup takes a module and
// returns something that tests false when nothing was found.
template <typename Lookup> auto find_in_resource_modules(Lookup lookup) -> decltype(lookup(HMODULE{}))
{
    const HMODULE module = resource_module();
    auto found = lookup(module);
    const HMODULE executable = ::GetModuleHandleW(nullptr);
    if (!found && module != executable) {
        found = lookup(executable);
    }
    return found;
}

// Where the user's default language and locale come from. Tests replace them to act as users of
// other languages; the defaults are the system's.
struct user_locale_source {
    LANGID(WINAPI* default_langid)();
    LCID(WINAPI* default_lcid)();
};
void set_user_locale_source(const user_locale_source& source);
user_locale_source system_user_locale_source();

} // namespace ks
