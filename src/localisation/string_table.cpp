#include "localisation/string_table.h"

#include "localisation/language.h"
#include "platform/resource_bytes.h"

#include <array>
#include <optional>

namespace ks {

namespace {

// Indexed by language number. The blocks do not follow the numbers: Italian, for one, has block 6000.
constexpr std::array<UINT, language_count> block_offsets{{
    0,     // French
    1000,  // English
    2000,  // German
    3000,  // Spanish
    4000,  // Portuguese
    6000,  // Dutch
    7000,  // Danish
    8000,  // Turkish
    10000, // Bulgarian
    11000, // Romanian
    9000,  // Chinese (simplified)
    5000,  // Italian
    12000, // Czech
    13000, // Norwegian
    14000, // Greek
    15000, // Polish
    16000, // Hebrew
    17000, // Vietnamese
    18000, // Japanese
    19000, // Hungarian
    20000, // Serbian (Latin)
}};

const std::wstring missing_text_marker = L"#";

// An RT_STRING resource holds sixteen entries, each a count of UTF-16 units followed by the units,
// without terminator. Empty when the resource or the entry is absent (an absent entry has count 0).
std::optional<std::wstring> find_string_entry(HMODULE module, UINT id)
{
    const WORD name = static_cast<WORD>(id / 16 + 1);
    const resource_bytes bundle = find_resource_bytes(module, RT_STRING, MAKEINTRESOURCEW(name));
    if (!bundle) {
        return std::nullopt;
    }
    const auto* units = static_cast<const WCHAR*>(bundle.data);
    const DWORD size = bundle.size / sizeof(WCHAR);
    DWORD position = 0;
    for (UINT skip = id % 16; skip > 0; --skip) {
        if (position >= size) {
            return std::nullopt;
        }
        position += 1u + units[position];
    }
    if (position >= size) {
        return std::nullopt;
    }
    const DWORD count = units[position];
    // An entry that claims more units than the resource holds is damaged; it is not read past the end.
    if (count == 0 || count > size - position - 1) {
        return std::nullopt;
    }
    return std::wstring(units + position + 1, count);
}

} // namespace

UINT text_block_offset(int language_number)
{
    if (language_number < 0 || language_number >= language_count) {
        return 0;
    }
    return block_offsets[static_cast<std::size_t>(language_number)];
}

std::wstring load_string(UINT id)
{
    if (id == 0) {
        return {};
    }
    std::optional<std::wstring> entry =
        find_in_resource_modules([id](HMODULE module) { return find_string_entry(module, id); });
    return entry ? std::move(*entry) : std::wstring();
}

std::wstring load_text(UINT base_id)
{
    int language = current_language().number();
    if (!is_complete_language(language)) {
        language = lang_english;
    }
    // The French block is the base: nothing lies behind it to fall back to.
    if (language == lang_french) {
        return load_string(base_id);
    }
    std::wstring text = load_string(base_id + text_block_offset(language));
    if (text != missing_text_marker) {
        return text;
    }
    if (language != lang_english) {
        std::wstring english = load_string(base_id + text_block_offset(lang_english));
        if (english != missing_text_marker) {
            return english;
        }
    }
    return load_string(base_id);
}

} // namespace ks
