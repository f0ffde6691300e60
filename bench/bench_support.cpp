#include "bench_support.h"

#include "platform/w2a_codecvt.h"

#include <algorithm>
#include <cstdio>

namespace ks::bench {

double now()
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string log_bytes(const std::vector<std::wstring>& entry_lines, bool utf16)
{
    std::wstring text = L"//Uninstall Log File v1\r\n//\r\n//Install Tavrel 6.04f\r\n//Install Path : C:\\\r\n"
                        L"//Shortcut Path : C:\\\r\n";
    for (const std::wstring& line : entry_lines) {
        text += line + L"\r\n";
    }
    if (!utf16) {
        return narrow(text, 1252);
    }
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

void print_figure(const char* name, double value)
{
    std::printf("%s=%.4f\n", name, value);
    std::fflush(stdout);
}

} // namespace ks::bench
