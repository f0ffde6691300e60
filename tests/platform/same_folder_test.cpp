#include "platform/same_folder.h"

#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "support/file_tree.h"
#include "support/path_spellings.h"
#include "support/temp_folder.h"
#include "support/wine_paths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace {

using ks::same_folder;
using ks::test::lower;
using ks::test::path_exists;
using ks::test::temp_folder;
using ks::test::with_slashes;

std::string utf8(const std::wstring& text)
{
    return ks::narrow(text, CP_UTF8);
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
    if (ks::test::under_wine()) {
        const std::wstring name = ks::test::unix_path(folder);
        if (name.empty()) {
            return {};
        }
        std::wstring path = L"Z:" + name;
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
