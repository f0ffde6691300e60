#include "bench_support.h"

#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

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

scratch_folder::scratch_folder(const wchar_t* name)
{
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("no temporary folder");
    }
    path_ = std::wstring(temp, length) + name + L"-" + std::to_wstring(::GetCurrentProcessId());
    delete_tree(path_);
    if (!::CreateDirectoryW(path_.c_str(), nullptr)) {
        throw std::runtime_error("cannot create the scratch folder");
    }
}

scratch_folder::~scratch_folder()
{
    delete_tree(path_);
}

void delete_tree(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                delete_tree(path + L'\\' + name);
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path.c_str());
}

void write_bytes(const std::wstring& path, const std::string& bytes)
{
    const unique_file file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        throw std::runtime_error("cannot write a file");
    }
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
