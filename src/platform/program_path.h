#pragma once

#include <string>

namespace ks {

// Full path of the running executable: the C run time's program path when it has one, otherwise
// GetModuleFileNameW of the process (260 units). Empty when neither is available.
std::wstring own_program_path();

// The file name of a path without its folder and without its last extension.
std::wstring file_stem(const std::wstring& path);

// The folder part of a path: the text before the last backslash or slash, with trailing separators
// removed. Empty when the path holds no separator.
std::wstring folder_part(const std::wstring& path);

} // namespace ks
