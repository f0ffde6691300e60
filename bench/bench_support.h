#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ks::bench {

// Seconds on the performance counter.
double now();

double median(std::vector<double> values);

// A fresh folder in the temporary folder, deleted with its contents when the object ends.
class scratch_folder {
public:
    explicit scratch_folder(const wchar_t* name);
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    const std::wstring& path() const noexcept { return path_; }

private:
    std::wstring path_;
};

void delete_tree(const std::wstring& path);
void write_bytes(const std::wstring& path, const std::string& bytes);

// A log of the given entries in the 8-bit form (code page 1252) or as UTF-16 with its mark.
std::string log_bytes(const std::vector<std::wstring>& entry_lines, bool utf16);

void print_figure(const char* name, double value);

} // namespace ks::bench
