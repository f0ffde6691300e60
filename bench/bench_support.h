#pragma once

#include "uninstall/uninstall_log.h"

#include <windows.h>

#include <string>
#include <vector>

namespace ks::bench {

// Seconds on the performance counter.
double now();

double median(std::vector<double> values);

// A log of the given entries in the 8-bit form (code page 1252) or as UTF-16 with its mark.
std::string log_bytes(const std::vector<std::wstring>& entry_lines, bool utf16);

void print_figure(const char* name, double value);

// Ends the benchmark with a message naming it.
[[noreturn]] void fail(const char* benchmark, const char* what);

// The build folder (out/, a Windows path) that ./dev bench names in KS_OUT_DIR; ends the benchmark
// when it is not set.
std::wstring out_folder(const char* benchmark);

// A file's size in bytes; -1 when it does not exist.
long long file_size(const std::wstring& path);

// An installation tree of 10,000 files in 100 folders, in log order: the root, then each folder
// followed by its files.
std::vector<log_entry> tree_entries(const std::wstring& root);
// Creates the tree's folders and files; ends the benchmark when it cannot.
void build_tree(const std::vector<log_entry>& entries);
// Deletes the tree with a plain loop of system calls, from the last entry to the first; the seconds.
double time_raw(const std::vector<log_entry>& entries);
// The tree installed with the given uninstaller copied into its root as Uninstall.exe and the UTF-16
// log of the tree beside it (with the registration entry last when asked); the uninstaller's path.
std::wstring install_tree(const std::vector<log_entry>& entries, const std::wstring& uninstaller,
                          bool with_registration);

} // namespace ks::bench
