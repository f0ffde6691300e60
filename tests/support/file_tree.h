#pragma once

#include <string>
#include <vector>

// Files and folders as an installer, a test or the demo lays them out and looks at them afterwards.
// Nothing here knows the product.
namespace ks::test {

// Deletes a file or a folder tree, clearing read-only attributes first. Missing paths are fine.
void delete_tree(const std::wstring& path);

// Creates every folder of a path.
void make_folders(const std::wstring& path);

// Writes the bytes as the whole file; throws std::runtime_error when it cannot.
void write_file(const std::wstring& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string read_file(const std::wstring& path);
bool path_exists(const std::wstring& path);
// Copies a file over any file of that name; throws std::runtime_error when it cannot.
void copy_file(const std::wstring& from, const std::wstring& to);

// Names of the files (not folders) of a folder that match a pattern.
std::vector<std::wstring> files_in(const std::wstring& folder, const wchar_t* pattern);
// Names of the folders of a folder that match a pattern.
std::vector<std::wstring> folders_in(const std::wstring& folder, const wchar_t* pattern);

// The system's temporary folder of this process, without a final backslash.
std::wstring system_temp_folder();
// The Temp folder of the Windows folder, where an elevated uninstaller unpacks its helper (under Wine
// every process is elevated).
std::wstring windows_temp_folder();

// The folder of the running program.
std::wstring test_program_folder();

} // namespace ks::test
