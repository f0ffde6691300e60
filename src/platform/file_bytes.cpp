#include "platform/file_bytes.h"

#include "platform/unique_handle.h"

namespace ks {

file_read_error::file_read_error(DWORD error, bool opened)
    : std::system_error(static_cast<int>(error), std::system_category(),
                        opened ? "cannot read the file" : "cannot open the file"),
      opened_(opened)
{
}

std::string read_file_bytes(const std::wstring& path, file_reader read)
{
    const unique_file file(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        throw file_read_error(::GetLastError(), false);
    }
    std::string bytes;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 && size.QuadPart < 0x40000000) {
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!read(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            throw file_read_error(::GetLastError(), true);
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, got);
    }
}

} // namespace ks
