#include "support/temp_folder.h"

#include "platform/unique_handle.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ks::test {

using ks::unique_find;

namespace {

std::wstring system_temp_folder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("GetTempPathW failed");
    }
    std::wstring path(buffer, length);
    while (!path.empty() && path.back() == L'\\') {
        path.pop_back();
    }
    return path;
}

} // namespace

temp_folder::temp_folder()
{
    static std::atomic<unsigned> counter{0};
    const std::wstring base = system_temp_folder();
    for (;;) {
        path_ = base + L"\\ks-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) +
                L"-" + std::to_wstring(::GetTickCount());
        if (::CreateDirectoryW(path_.c_str(), nullptr)) {
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            throw std::runtime_error("cannot create a temporary test folder");
        }
    }
}

temp_folder::~temp_folder()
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
    const unique_find search(::FindFirstFileW((path + L"\\*").c_str(), &found));
    if (search) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                delete_tree(path + L'\\' + name);
            }
        } while (::FindNextFileW(search.get(), &found));
    }
    ::RemoveDirectoryW(path.c_str());
}

void make_folders(const std::wstring& path)
{
    for (std::size_t at = path.find_first_of(L"\\/", 3);; at = path.find_first_of(L"\\/", at + 1)) {
        ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
        if (at == std::wstring::npos) {
            break;
        }
    }
}

void write_file(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write a test file");
    }
}

std::string read_file(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool path_exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring test_program_folder()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path(buffer, length);
    return path.substr(0, path.find_last_of(L'\\'));
}

} // namespace ks::test
