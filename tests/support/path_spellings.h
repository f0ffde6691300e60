#pragma once

#include <string>

namespace ks::test {

// Other spellings of a path that name the same place, for the tests of the rules that must see through
// them: every letter in lower case, and forward slashes for backslashes.
std::wstring lower(std::wstring text);
std::wstring with_slashes(std::wstring text);

} // namespace ks::test
