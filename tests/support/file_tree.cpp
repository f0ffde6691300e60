/*
 * Lays out, lists, reads and removes files and folders through Win32 calls and streams. Both
 * folder searches use a do loop, because FindFirstFileW already delivers the first entry.
 * write_file and copy_file throw on failure, while delete_tree and make_folders ignore failed
 * calls, so a caller that depends on their result must check it.
 */
#include "support/file_tree.h"

#include "platform/unique_handle.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ks::test {

void delete_tree(const std::wstring& path)
{
    // Read before the attributes are reset below, because the directory bit still has to choose
    // between deleting a file and emptying a folder.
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
            // Following these two entries would recurse into the same folder again or climb to its
            // parent.
            if (name != L"." && name != L"..") {
                delete_tree(path + L'\\' + name);
            }
        } while (::FindNextFileW(search.get(), &found));
    }
    ::RemoveDirectoryW(path.c_str());
}

void make_folders(const std::wstring& path)
{
    // The search starts at index 3 to pass over a drive root such as C:\. For C:\a\b it finds
    // index 4 and creates C:\a; the next search gives npos, for which substr returns the whole
    // path, so the last folder is created before the loop ends. Folders that already exist just
    // make their call fail.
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
        throw std::runtime_error("cannot write a file");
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

void copy_file(const std::wstring& from, const std::wstring& to)
{
    if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        throw std::runtime_error("CopyFileW failed");
    }
}

namespace {

std::vector<std::wstring> names_in(const std::wstring& folder, const wchar_t* pattern, bool folders)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const unique_find search(::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found));
    if (search) {
        do {
            const std::wstring name = found.cFileName;
            // The directory bit must equal the folders argument, so one loop serves both files_in
            // and folders_in.
            if (((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders && name != L"." &&
                name != L"..") {
                names.push_back(name);
            }
        } while (::FindNextFileW(search.get(), &found));
    }
    return names;
}

} // namespace

std::vector<std::wstring> files_in(const std::wstring& folder, const wchar_t* pattern)
{
    return names_in(folder, pattern, false);
}

std::vector<std::wstring> folders_in(const std::wstring& folder, const wchar_t* pattern)
{
    return names_in(folder, pattern, true);
}

std::wstring system_temp_folder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    // A result above MAX_PATH is the size that would be needed, not a length written to the
    // buffer.
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("GetTempPathW failed");
    }
    std::wstring path(buffer, length);
    while (!path.empty() && path.back() == L'\\') {
        path.pop_back();
    }
    return path;
}

std::wstring windows_temp_folder()
{
    wchar_t windows[MAX_PATH] = {};
    const UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    // A length of MAX_PATH or more means that the buffer was too small and holds no usable path.
    std::wstring folder(windows, length < MAX_PATH ? length : 0);
    if (!folder.empty() && folder.back() == L'\\') {
        folder.pop_back();
    }
    return folder + L"\\Temp";
}

std::wstring test_program_folder()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path(buffer, length);
    return path.substr(0, path.find_last_of(L'\\'));
}

} // namespace ks::test
