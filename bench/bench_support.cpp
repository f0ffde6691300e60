#include "bench_support.h"

#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "support/started_program.h"
#include "uninstall/uninstall_log_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

void fail(const char* benchmark, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", benchmark, what);
    std::exit(1);
}

std::wstring out_folder(const char* benchmark)
{
    const std::wstring out = ks::test::environment_variable(L"KS_OUT_DIR");
    if (out.empty()) {
        fail(benchmark, "KS_OUT_DIR is not set (run through ./dev bench)");
    }
    return out;
}

long long file_size(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

namespace {

constexpr int folder_count = 100;
constexpr int files_per_folder = 100;

} // namespace

std::vector<log_entry> tree_entries(const std::wstring& root)
{
    std::vector<log_entry> entries;
    entries.push_back({entry_folder, 0, true, root});
    for (int f = 0; f < folder_count; ++f) {
        const std::wstring folder = root + L"\\Folder" + std::to_wstring(f);
        entries.push_back({entry_folder, 0, true, folder});
        for (int i = 0; i < files_per_folder; ++i) {
            entries.push_back({1, 0, true, folder + L"\\File" + std::to_wstring(i) + L".dat"});
        }
    }
    return entries;
}

void build_tree(const std::vector<log_entry>& entries)
{
    for (const log_entry& entry : entries) {
        if (entry.type == entry_folder) {
            if (!::CreateDirectoryW(entry.path.c_str(), nullptr)) {
                std::fprintf(stderr, "cannot create a folder\n");
                std::exit(1);
            }
        } else {
            const unique_file file(::CreateFileW(entry.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD written = 0;
            if (!file || !::WriteFile(file.get(), "0123456789abcdef", 16, &written, nullptr)) {
                std::fprintf(stderr, "cannot create a file\n");
                std::exit(1);
            }
        }
    }
}

double time_raw(const std::vector<log_entry>& entries)
{
    const double start = now();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->type == entry_folder) {
            ::RemoveDirectoryW(entry->path.c_str());
        } else {
            ::SetFileAttributesW(entry->path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!::DeleteFileW(entry->path.c_str())) {
                std::fprintf(stderr, "the plain loop failed\n");
                std::exit(1);
            }
        }
    }
    return now() - start;
}

std::wstring install_tree(const std::vector<log_entry>& entries, const std::wstring& uninstaller,
                          bool with_registration)
{
    build_tree(entries);
    const std::wstring root = entries.front().path;
    const std::wstring installed = root + L"\\Uninstall.exe";
    if (!::CopyFileW(uninstaller.c_str(), installed.c_str(), FALSE)) {
        fail("install_tree", "cannot copy the uninstaller");
    }
    uninstall_log_writer writer(log_encoding::utf16);
    for (const log_entry& entry : entries) {
        writer.add(entry);
    }
    if (with_registration) {
        writer.add({entry_registration, 0, true, L""});
    }
    writer.write_file(root + L"\\Uninstall.ulog");
    return installed;
}

} // namespace ks::bench
