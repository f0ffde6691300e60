#include "platform/file_bytes.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using ks::test::temp_folder;

TEST(read_file_bytes, the_whole_file_in_one_pass)
{
    const temp_folder folder;
    // Over several read calls, zero bytes and bytes above 0x7F included.
    std::string bytes;
    for (int i = 0; i < 200000; ++i) {
        bytes += static_cast<char>((i * 7) % 256);
    }
    for (const std::string& content : {std::string(), std::string("x"), bytes}) {
        SCOPED_TRACE(content.size());
        const std::wstring path = folder / L"file.bin";
        ks::test::write_file(path, content);
        EXPECT_EQ(ks::read_file_bytes(path), content);
    }
}

TEST(read_file_bytes, a_file_that_cannot_be_opened)
{
    const temp_folder folder;
    try {
        ks::read_file_bytes(folder / L"missing.bin");
        ADD_FAILURE() << "no error raised";
    } catch (const ks::file_read_error& e) {
        EXPECT_FALSE(e.opened());
        EXPECT_EQ(e.error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

// Hands out one byte, then fails as a locked byte range does on Windows.
BOOL WINAPI read_then_fail(HANDLE, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED)
{
    static thread_local bool first = true;
    *read = 0;
    if (!first || size == 0) {
        first = true;
        ::SetLastError(ERROR_LOCK_VIOLATION);
        return FALSE;
    }
    first = false;
    static_cast<char*>(buffer)[0] = 'x';
    *read = 1;
    return TRUE;
}

// A read that fails part-way is no end of the file: it raises, as a file that cannot be opened does.
TEST(read_file_bytes, a_read_that_fails_part_way)
{
    const temp_folder folder;
    const std::wstring path = folder / L"file.bin";
    ks::test::write_file(path, "xyz");
    try {
        ks::read_file_bytes(path, &read_then_fail);
        ADD_FAILURE() << "no error raised";
    } catch (const ks::file_read_error& e) {
        EXPECT_TRUE(e.opened());
        EXPECT_EQ(e.error(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    }
}

} // namespace
