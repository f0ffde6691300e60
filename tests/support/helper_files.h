#pragma once

#include <string>
#include <vector>

namespace ks::test {

// The pattern of the removal helper's file as the uninstaller unpacks it into a temporary folder, and of
// the folder of its own that an elevated uninstaller makes for it in the Windows folder's Temp.
constexpr const wchar_t unpacked_helper_pattern[] = L"ks-*.tmp";
constexpr const wchar_t helper_folder_pattern[] = L"ks-?????";

// Full paths of the unpacked helpers in a folder, and of the helpers' own folders there (whether or not
// they still hold their helper).
std::vector<std::wstring> helpers_in(const std::wstring& folder);

// Full paths of the unpacked helpers in this process's temporary folder and in the Windows folder's
// Temp, where an elevated uninstaller writes them (under Wine every process is elevated).
std::vector<std::wstring> unpacked_helpers();

} // namespace ks::test
