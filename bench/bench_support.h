#pragma once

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

} // namespace ks::bench
