#include "platform/path_identity.h"
#include "platform/place_removal.h"

#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "support/path_link.h"
#include "support/path_spellings.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <string>

namespace {

using ks::test::path_exists;
using ks::test::read_file;
using ks::test::temp_folder;
using ks::test::write_file;

std::string utf8(const std::wstring& text)
{
    return ks::narrow(text, CP_UTF8);
}

// start, then names of 50 characters and a last one that fills the path to length characters.
std::wstring path_of_length(std::wstring start, std::size_t length)
{
    while (length > start.size() + 70) {
        start += L'\\' + std::wstring(50, L'n');
    }
    if (length > start.size() + 1) {
        start += L'\\' + std::wstring(length - start.size() - 1, L'f');
    }
    return start;
}

// The form path_to_open gives, as a string; empty when it gives none.
std::wstring to_open(const std::wstring& path)
{
    std::wstring out(ks::normalised_path_capacity + 8, L'\0');
    out.resize(ks::path_to_open(path.c_str(), out.data(), out.size()));
    return out;
}

// The rights a handle was granted, as the system keeps them for it.
ACCESS_MASK granted_access(HANDLE handle)
{
    using query_object = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<query_object>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    PUBLIC_OBJECT_BASIC_INFORMATION info{};
    if (query == nullptr || query(handle, ObjectBasicInformation, &info, sizeof info, nullptr) != 0) {
        ADD_FAILURE() << "the handle's rights cannot be read";
        return 0;
    }
    return info.GrantedAccess;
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

// What is handed to the system to open: the normalised full path, through "\\?\" from 260 characters
// on, where Windows without long-path support would answer "path not found" to the plain form.
TEST(path_to_open, table)
{
    const std::wstring longest_plain = path_of_length(L"C:\\Tavrel", 259);
    const std::wstring first_long = path_of_length(L"C:\\Tavrel", 260);
    const std::wstring deep = path_of_length(L"C:\\Tavrel", 300);
    const std::wstring network = path_of_length(L"\\\\server\\share", 300);
    ASSERT_EQ(longest_plain.size(), 259u);
    ASSERT_EQ(first_long.size(), 260u);
    const struct {
        const char* what;
        std::wstring path;
        std::wstring opened;
    } rows[] = {
        {"short", L"C:\\Tavrel\\a.dll", L"C:\\Tavrel\\a.dll"},
        {"short, slashes and a trailing separator", L"C:/Tavrel/Data/", L"C:\\Tavrel\\Data"},
        {"short, a doubled separator", L"C:\\Tavrel\\\\a.dll", L"C:\\Tavrel\\a.dll"},
        {"short network path", L"\\\\server\\share\\a.dll", L"\\\\server\\share\\a.dll"},
        {"259 characters", longest_plain, longest_plain},
        {"260 characters", first_long, L"\\\\?\\" + first_long},
        {"300 characters", deep, L"\\\\?\\" + deep},
        {"300 characters, slashes", deep.substr(0, 3) + ks::test::with_slashes(deep.substr(3)), L"\\\\?\\" + deep},
        {"300 characters, doubled separators and one at the end", L"C:\\Tavrel\\" + deep.substr(9) + L"\\",
         L"\\\\?\\" + deep},
        {"300 characters through the raw form already", L"\\\\?\\" + deep, L"\\\\?\\" + deep},
        {"300 characters, network path", network, L"\\\\?\\UNC" + network.substr(1)},
        {"too long to normalise", path_of_length(L"C:\\Tavrel", ks::normalised_path_capacity + 10), L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(utf8(to_open(row.path)), utf8(row.opened));
    }
    wchar_t small[16];
    EXPECT_EQ(ks::path_to_open(deep.c_str(), small, 16), 0u);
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

// A place whose final path cannot be read is told as that, with the system's reason, and never as one
// that leads elsewhere (nor as the path asked for): the record must not blame a link that is not there.
// A pipe has no path on any volume; nor does a file system that keeps none.
TEST_F(place_test, a_final_path_that_cannot_be_read_is_not_a_link)
{
    write_file(folder / L"a.txt", "a");
    const ks::unique_file file(::CreateFileW((folder / L"a.txt").c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    EXPECT_EQ(ks::final_path_check(file.get(), (folder / L"A.TXT").c_str()), 0u);
    EXPECT_EQ(ks::final_path_check(file.get(), (elsewhere / L"a.txt").c_str()), ks::path_differs_error);

    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
    const ks::unique_handle reader(read_end);
    const ks::unique_handle writer(write_end);
    const DWORD unreadable = ks::final_path_check(reader.get(), (folder / L"a.txt").c_str());
    EXPECT_NE(unreadable, 0u);
    EXPECT_NE(unreadable, ks::path_differs_error);
    EXPECT_FALSE(ks::final_path_is(reader.get(), (folder / L"a.txt").c_str()));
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

// A place deeper than the system takes as a plain path is opened, checked and deleted through its
// long form, and one that is not there is told apart from one that could not be reached.
TEST_F(place_test, places_deeper_than_260_characters)
{
    const std::wstring deep_folder = path_of_length(folder.path(), 280);
    ks::test::make_folders(deep_folder);
    const std::wstring deep_file = deep_folder + L"\\Brenlo.dll";
    write_file(deep_file, "b");
    ASSERT_GT(deep_file.size(), 290u);
    {
        ks::unique_file place;
        EXPECT_EQ(ks::open_named_place(deep_file.c_str(), place), 0u);
        EXPECT_TRUE(place);
        EXPECT_TRUE(ks::final_path_is(place.get(), deep_file.c_str()));
        EXPECT_TRUE(ks::final_path_is(place.get(), (L"\\\\?\\" + deep_file).c_str()));
        EXPECT_FALSE(ks::final_path_is(place.get(), (deep_folder + L"\\Brenlo.dl").c_str()));
    }
    ASSERT_TRUE(::SetFileAttributesW(deep_file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ks::delete_file_in_place(deep_file.c_str()), 0u);
    EXPECT_FALSE(path_exists(deep_file));
    EXPECT_EQ(ks::delete_file_in_place(deep_file.c_str()), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ks::delete_file_in_place((deep_folder + L"\\gone\\Brenlo.dll").c_str()),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(ks::remove_folder_in_place(deep_folder.c_str()), 0u);
    EXPECT_FALSE(path_exists(deep_folder));

    const std::wstring too_long = path_of_length(folder.path(), ks::normalised_path_capacity + 10);
    ks::unique_file place;
    EXPECT_EQ(ks::open_named_place(too_long.c_str(), place), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// Deletion asks for nothing but deletion and reading attributes, so that an access list granting only
// those lets the place go; the right to change attributes comes only with a read-only bit to clear
// (files_and_folders_are_deleted_through_their_handle shows such a file removed).
TEST_F(place_test, a_place_is_opened_with_the_rights_deletion_needs)
{
    write_file(folder / L"a.txt", "a");
    ks::test::make_folders(folder / L"Empty");
    for (const std::wstring& path : {folder / L"a.txt", folder / L"Empty"}) {
        SCOPED_TRACE(utf8(path));
        ks::unique_file place;
        ASSERT_EQ(ks::open_named_place(path.c_str(), place), 0u);
        EXPECT_EQ(granted_access(place.get()) & ~static_cast<ACCESS_MASK>(SYNCHRONIZE),
                  static_cast<ACCESS_MASK>(DELETE | FILE_READ_ATTRIBUTES));
    }
}

} // namespace
