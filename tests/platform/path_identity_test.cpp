#include "platform/path_identity.h"
#include "platform/place_removal.h"

#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "support/path_link.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

namespace {

using ks::same_folder;
using ks::test::path_exists;
using ks::test::read_file;
using ks::test::temp_folder;
using ks::test::write_file;

std::string utf8(const std::wstring& text)
{
    return ks::narrow(text, CP_UTF8);
}

std::wstring lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

std::wstring with_slashes(std::wstring text)
{
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return text;
}

TEST(names_one_place, table)
{
    const struct {
        const wchar_t* path;
        bool one_place;
    } rows[] = {
        {L"C:\\Program Files\\Tavrel\\a.dll", true},
        {L"c:/Program Files/Tavrel/a.dll", true},
        {L"C:\\Tavrel\\\\a.dll", true},
        {L"C:\\Tavrel\\", true},
        {L"C:\\", true},
        {L"C:\\Tavrel\\a.b.dll", true},
        {L"C:\\Tavrel\\...a", true},
        {L"\\\\server\\share\\Tavrel\\a.dll", true},
        {L"//server/share/a.dll", true},
        {L"\\\\server\\share", true},
        {L"", false},
        {L"data\\x", false},
        {L"x", false},
        {L"C:x", false},
        {L"C:", false},
        {L"C:data\\x", false},
        {L"\\x", false},
        {L"/Tavrel/x", false},
        {L"C:\\Tavrel\\..\\..\\Users\\me\\thesis.docx", false},
        {L"C:\\Tavrel\\.\\a.dll", false},
        {L"C:\\Tavrel\\..", false},
        {L"C:\\Tavrel\\.", false},
        {L"C:\\Tavrel\\. .\\a.dll", false},
        {L"C:\\Tavrel\\...\\a.dll", false},
        {L"C:/Tavrel/../a.dll", false},
        {L"\\\\.\\C:\\a.dll", false},
        {L"\\\\?\\C:\\a.dll", false},
        {L"\\??\\C:\\a.dll", false},
        {L"//?/C:/a.dll", false},
        {L"//./C:/a.dll", false},
        {L"\\\\?\\UNC\\server\\share\\a.dll", false},
        {L"\\\\server", false},
        {L"\\\\server\\", false},
        {L"\\\\server\\\\share", false},
        {L"\\\\..\\share\\a.dll", false},
        {L"\\\\server\\..\\a.dll", false},
        {L"\\\\\\share\\a.dll", false},
        {L"1:\\a.dll", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(utf8(row.path));
        EXPECT_EQ(ks::names_one_place(row.path), row.one_place);
    }
    // A zero inside the text would cut the path the system sees.
    EXPECT_FALSE(ks::names_one_place(std::wstring(L"C:\\a\0\\..\\b", 10)));
}

TEST(normalised_path, table)
{
    const struct {
        const wchar_t* path;
        const wchar_t* normalised;
    } rows[] = {
        {L"C:\\Nowhere\\Tavrel\\", L"C:\\Nowhere\\Tavrel"},
        {L"C:/Nowhere/Tavrel", L"C:\\Nowhere\\Tavrel"},
        {L"C:\\Nowhere\\A\\..\\B\\.\\c.txt", L"C:\\Nowhere\\B\\c.txt"},
        {L"C:\\", L"C:\\"},
        {L"C:\\Nowhere\\file.", L"C:\\Nowhere\\file"},
        {L"\\\\?\\C:\\Nowhere\\Tavrel", L"C:\\Nowhere\\Tavrel"},
        {L"\\\\?\\UNC\\server\\share\\x", L"\\\\server\\share\\x"},
        {L"\\\\server\\share\\x\\", L"\\\\server\\share\\x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(utf8(row.path));
        EXPECT_EQ(utf8(ks::normalised_path(row.path)), utf8(row.normalised));
        EXPECT_EQ(utf8(ks::normalised_path(row.path, false)), utf8(row.normalised));
    }
    wchar_t small[8];
    EXPECT_EQ(ks::normalise_path(L"C:\\Nowhere\\Tavrel", false, small, 8), 0u);
}

TEST(normalised_path, short_names_become_long)
{
    const temp_folder folder;
    const std::wstring long_path = folder / L"A folder with a long name";
    ks::test::make_folders(long_path);
    write_file(long_path + L"\\settings file.ini", "s");
    wchar_t short_path[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameW((long_path + L"\\settings file.ini").c_str(), short_path, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_NE(utf8(short_path), utf8(long_path + L"\\settings file.ini"));
    EXPECT_TRUE(ks::same_normalised_path(ks::normalised_path(short_path),
                                         ks::normalised_path(long_path + L"\\settings file.ini")));
    EXPECT_FALSE(ks::same_normalised_path(ks::normalised_path(short_path, false),
                                          ks::normalised_path(long_path + L"\\settings file.ini")));
}

TEST(normalised_path, comparison_and_containment)
{
    EXPECT_TRUE(ks::same_normalised_path(L"C:\\Tavrel\\ÄÖ", L"c:\\tavrel\\äö"));
    EXPECT_FALSE(ks::same_normalised_path(L"C:\\Tavrel", L"C:\\Tavrel2"));
    EXPECT_FALSE(ks::same_normalised_path(L"C:\\Tavrel", L"D:\\Tavrel"));
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
        bool within;
    } rows[] = {
        {L"C:\\App\\x", L"C:\\App", true}, {L"c:\\app\\sub\\x", L"C:\\App", true},
        {L"C:\\App", L"C:\\App", true},    {L"C:\\Apps\\x", L"C:\\App", false},
        {L"C:\\Ap", L"C:\\App", false},    {L"C:\\x", L"C:\\", true},
        {L"D:\\x", L"C:\\", false},        {L"C:\\x", L"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(utf8(row.path) + " in " + utf8(row.folder));
        EXPECT_EQ(ks::normalised_path_within(row.path, row.folder), row.within);
    }
}

class place_test : public ::testing::Test {
protected:
    temp_folder folder;
    temp_folder elsewhere;
};

TEST_F(place_test, a_place_opens_under_any_spelling_of_its_path)
{
    ks::test::make_folders(folder / L"Data");
    write_file(folder / L"Data\\a.txt", "a");
    for (const std::wstring& path :
         {folder / L"Data\\a.txt", folder / L"DATA\\A.TXT", folder / L"Data\\", folder / L"Data/a.txt"}) {
        SCOPED_TRACE(utf8(path));
        ks::unique_file place;
        EXPECT_EQ(ks::open_named_place(path.c_str(), place), 0u);
        EXPECT_TRUE(place);
    }
    ks::unique_file place;
    EXPECT_EQ(ks::open_named_place((folder / L"gone.txt").c_str(), place), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(place);
}

// A folder another program turned into a link: neither it nor anything reached through it is acted on,
// and what it leads to keeps its bytes and its attributes.
TEST_F(place_test, nothing_through_a_link_is_opened_or_deleted)
{
    write_file(elsewhere / L"secret.txt", "secret");
    ASSERT_TRUE(::SetFileAttributesW((elsewhere / L"secret.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD attributes = ::GetFileAttributesW((elsewhere / L"secret.txt").c_str());
    ASSERT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    ks::test::make_folders(elsewhere / L"Empty");
    const std::wstring link = folder / L"Data";
    const ks::test::path_link made(link, elsewhere.path());
    ASSERT_TRUE(made.made());

    ks::unique_file place;
    EXPECT_EQ(ks::open_named_place((link + L"\\secret.txt").c_str(), place), ks::path_differs_error);
    EXPECT_FALSE(place);
    EXPECT_EQ(ks::delete_file_in_place((link + L"\\secret.txt").c_str()), ks::path_differs_error);
    EXPECT_EQ(ks::remove_folder_in_place((link + L"\\Empty").c_str()), ks::path_differs_error);
    EXPECT_EQ(read_file(elsewhere / L"secret.txt"), "secret");
    EXPECT_EQ(::GetFileAttributesW((elsewhere / L"secret.txt").c_str()), attributes);
    EXPECT_TRUE(path_exists(elsewhere / L"Empty"));
    EXPECT_TRUE(path_exists(link));
    ::SetFileAttributesW((elsewhere / L"secret.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(place_test, files_and_folders_are_deleted_through_their_handle)
{
    const std::wstring read_only = folder / L"read-only.dll";
    write_file(read_only, "r");
    ASSERT_TRUE(::SetFileAttributesW(read_only.c_str(),
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(ks::delete_file_in_place(read_only.c_str()), 0u);
    EXPECT_FALSE(path_exists(read_only));

    ks::test::make_folders(folder / L"Full\\Empty");
    write_file(folder / L"Full\\x.txt", "x");
    EXPECT_EQ(ks::remove_folder_in_place((folder / L"Full\\Empty\\").c_str()), 0u);
    EXPECT_FALSE(path_exists(folder / L"Full\\Empty"));
    EXPECT_EQ(ks::remove_folder_in_place((folder / L"Full").c_str()), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_EQ(read_file(folder / L"Full\\x.txt"), "x");

    // Each kind only where it is expected.
    EXPECT_EQ(ks::delete_file_in_place((folder / L"Full").c_str()), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ks::remove_folder_in_place((folder / L"Full\\x.txt").c_str()), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_TRUE(path_exists(folder / L"Full\\x.txt"));

    // Open elsewhere without leave to delete: it stays, with its attributes as they were.
    const std::wstring busy = folder / L"busy.dll";
    write_file(busy, "b");
    ASSERT_TRUE(::SetFileAttributesW(busy.c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD attributes = ::GetFileAttributesW(busy.c_str());
    {
        const ks::unique_file open(
            ::CreateFileW(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(open);
        EXPECT_EQ(ks::delete_file_in_place(busy.c_str()), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(::GetFileAttributesW(busy.c_str()), attributes);
    ::SetFileAttributesW(busy.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(same_folder, paths)
{
    const temp_folder folder;
    const std::wstring existing = folder / L"Existing";
    const std::wstring other = folder / L"Other";
    ks::test::make_folders(existing);
    ks::test::make_folders(other);
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);

    struct row {
        std::wstring a;
        std::wstring b;
        bool same;
    };
    const row rows[] = {
        // Equal as paths, whether they exist or not.
        {L"C:\\nowhere\\x", L"C:/nowhere//x", true},
        {L"\\\\server\\share\\x", L"//server/share/x", true},
        {L"C:\\nowhere\\x\\", L"C:\\nowhere\\x", true},
        // The file system's identity.
        {existing, lower(existing) + L"\\", true},
        {existing, with_slashes(existing), true},
        {existing, existing + L"\\..\\Existing\\.", true},
        {existing, other, false},
        {folder.path(), existing, false},
        // Lexical comparison when one of them cannot be opened.
        {folder / L"Gone", lower(folder / L"GONE\\"), true},
        {L"C:\\NoWhere\\A\\..\\B", L"c:\\nowhere\\.\\b", true},
        {L"C:\\nowhere\\x", L"C:\\nowhere\\x\\y", false},
        {L"C:\\nowhere\\x", L"C:\\nowhere\\xy", false},
        {L"C:\\nowhere\\x", L"D:\\nowhere\\x", false},
        {L"gone-relative", std::wstring(current) + L"\\GONE-relative", true},
        {L"gone-relative\\..\\..", lower(std::wstring(current)) + L"\\..", true},
        {existing, existing + L"\\gone", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(utf8(r.a) + " and " + utf8(r.b));
        EXPECT_EQ(same_folder(r.a, r.b), r.same);
        EXPECT_EQ(same_folder(r.b, r.a), r.same);
    }
}

// Another name for the same folder that shares nothing with its path: under Wine the folder as seen
// through the drive that maps the Unix root; on Windows a drive letter defined for it.
std::wstring second_name(const std::wstring& folder)
{
    using unix_name_function = char*(__cdecl*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<unix_name_function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name != nullptr) {
        char* name = unix_name(folder.c_str());
        if (name == nullptr) {
            return {};
        }
        std::wstring path = L"Z:" + ks::widen(name, CP_UTF8);
        ::HeapFree(::GetProcessHeap(), 0, name);
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return path;
    }
    for (wchar_t drive[] = L"Q:"; drive[0] <= L'Y'; ++drive[0]) {
        if (::GetDriveTypeW((std::wstring(drive) + L"\\").c_str()) == DRIVE_NO_ROOT_DIR &&
            ::DefineDosDeviceW(0, drive, folder.c_str())) {
            return std::wstring(drive) + L"\\";
        }
    }
    return {};
}

TEST(same_folder, identity_beyond_the_names)
{
    const temp_folder folder;
    const std::wstring target = folder / L"Target";
    ks::test::make_folders(target);
    const std::wstring alias = second_name(target);
    const auto undefine = ks::make_scope_exit([&] {
        if (alias.size() == 3) {
            ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, alias.substr(0, 2).c_str(), nullptr);
        }
    });
    ASSERT_TRUE(path_exists(alias)) << utf8(alias);
    EXPECT_TRUE(same_folder(alias, target));
    EXPECT_TRUE(same_folder(lower(target), alias + L"\\"));
    EXPECT_FALSE(same_folder(alias, folder.path()));
    EXPECT_FALSE(same_folder(alias + L"\\..", target));
}

} // namespace
