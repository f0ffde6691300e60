#pragma once

#include <windows.h>

#include <string>
#include <system_error>

namespace ks {

// How a file's bytes are read: ReadFile, or a test's function that fails where it is told to.
using file_reader = BOOL(WINAPI*)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);

// Why a file's bytes could not be had: the Windows error, and whether the file had been opened (a read
// failed) or not.
class file_read_error : public std::system_error {
public:
    file_read_error(DWORD error, bool opened);
    bool opened() const noexcept { return opened_; }
    DWORD error() const noexcept { return static_cast<DWORD>(code().value()); }

private:
    bool opened_;
};

// The whole content of a file, read in one pass, shared for reading only. A read that fails part-way
// is an error like a file that cannot be opened, never the end of the file: both raise file_read_error.
std::string read_file_bytes(const std::wstring& path, file_reader read = &::ReadFile);

} // namespace ks
