#pragma once

#include <string>

namespace ks::test {

// Whether this program runs under Wine.
bool under_wine();

// The Unix name Wine gives a Windows path whose folder exists (the last name need not); empty when the
// program does not run under Wine or the path has no Unix name.
std::wstring unix_path(const std::wstring& path);

} // namespace ks::test
