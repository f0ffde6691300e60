/*
 * Each function changes its own copy in place, character by character: C:\Ab becomes c:\ab in one
 * and C:/Ab in the other.
 */
#include "support/path_spellings.h"

#include <algorithm>
#include <cwctype>

namespace ks::test {

std::wstring lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

std::wstring with_slashes(std::wstring text)
{
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return text;
}

} // namespace ks::test
