#include "product/product_identity.h"

#include "localisation/language.h"
#include "platform/unique_handle.h"

#include "support/path_link.h"
#include "support/registry_sandbox.h"
#include "support/temp_folder.h"
#include "support/scoped_application_code.h"

#include <gtest/gtest.h>

#include <system_error>

namespace {

using ks::test::registry_sandbox;
using ks::test::temp_folder;

const std::wstring product_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel 6";
const std::wstring maker_key = L"Software\\Kestrin";

TEST(product_key_name, closed_product_table)
{
    struct row {
        int code;
        const wchar_t* name;
    };
    const row rows[] = {{257, L"Quandle"},   {258, L"Quandle 2"},  {259, L"Quandle 3"},  {517, L"Tavrel 5"},
                        {518, L"Tavrel 6"},  {774, L"Vellim 6"},   {775, L"Vellim 7"},   {1030, L"Pindor 6"},
                        {1031, L"Pindor 7"}, {1284, L"Sorvane 4"}, {1285, L"Sorvane 5"}, {1537, L"Drisket"}};
    for (const row& r : rows) {
        EXPECT_EQ(ks::product_key_name(r.code), r.name) << r.code;
    }
    for (int invalid : {0, 1, 2, 256, 260, 519, 772, 773, 1100, 1283, 1538, -518}) {
        SCOPED_TRACE(invalid);
        try {
            ks::product_key_name(invalid);
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "logic error");
        }
    }
}

// The tests' owner of the application code puts back the code it found.
TEST(scoped_application_code, puts_back_the_previous_code)
{
    const int before = ks::application_code();
    {
        const ks::test::scoped_application_code outer(1537);
        {
            const ks::test::scoped_application_code inner(257);
            EXPECT_EQ(ks::application_code(), 257);
        }
        EXPECT_EQ(ks::application_code(), 1537);
    }
    EXPECT_EQ(ks::application_code(), before);
}

TEST(product_display_name, french_and_every_other_language)
{
    for (int n = 0; n < ks::language_count; ++n) {
        SCOPED_TRACE(n);
        ks::set_language(n);
        const std::wstring base = n == ks::lang_french ? L"Tavrel" : L"Brenlo";
        EXPECT_EQ(ks::product_display_name(false), base);
        EXPECT_EQ(ks::product_display_name(true), base + L" 6.04f");
    }
    ks::set_language(ks::lang_french);
}

class product_registry_test : public ::testing::Test {
protected:
    registry_sandbox sandbox{{product_key, maker_key}};
    temp_folder folder;
    ks::test::scoped_application_code application_code{ks::uninstaller_application_code};
    std::wstring beside_test_program = ks::test::test_program_folder() + L"\\Uninstall.ulog";

    void SetUp() override
    {
        ks::forget_product_executable_path();
        ks::test::delete_tree(beside_test_program);
    }
    void TearDown() override
    {
        ks::test::delete_tree(beside_test_program);
        ks::forget_product_executable_path();
    }

    // Makes a folder below the fixture folder holding an uninstall log; returns the folder.
    std::wstring folder_with_log(const std::wstring& name)
    {
        const std::wstring path = folder / name;
        ks::test::make_folders(path);
        ks::test::write_file(path + L"\\Uninstall.ulog", "//Uninstall Log File v1\n");
        return path;
    }
};

TEST_F(product_registry_test, log_found_through_the_uninstall_string)
{
    const std::wstring app = folder_with_log(L"P\\App");
    registry_sandbox::set_text(product_key, L"UninstallString", app + L"\\Uninstall.exe");
    EXPECT_EQ(ks::find_uninstall_log(ks::access_list_answer()), app + L"\\Uninstall.ulog");

    // Forward slashes and trailing separators are cut as well; REG_EXPAND_SZ is read as it stands.
    std::wstring slashed = app + L"//Uninstall.exe";
    for (wchar_t& c : slashed) {
        c = c == L'\\' ? L'/' : c;
    }
    registry_sandbox::set_text(product_key, L"UninstallString", slashed, REG_EXPAND_SZ);
    std::wstring expected = slashed.substr(0, slashed.size() - std::wstring(L"//Uninstall.exe").size());
    EXPECT_EQ(ks::find_uninstall_log(ks::access_list_answer()), expected + L"\\Uninstall.ulog");
}

// A quoted value, as a folder with a blank in its name needs, is the path inside the quotes; one pair
// only, and only around the whole value.
TEST_F(product_registry_test, quoted_uninstall_string_finds_its_log)
{
    const std::wstring app = folder_with_log(L"P Q\\App");
    registry_sandbox::set_text(product_key, L"UninstallString", L"\"" + app + L"\\Uninstall.exe\"");
    EXPECT_EQ(ks::find_uninstall_log(ks::access_list_answer()), app + L"\\Uninstall.ulog");

    EXPECT_EQ(ks::uninstall_string_path(L"\"C:\\A B\\Uninstall.exe\""), L"C:\\A B\\Uninstall.exe");
    EXPECT_EQ(ks::uninstall_string_path(L"C:\\A B\\Uninstall.exe"), L"C:\\A B\\Uninstall.exe");
    EXPECT_EQ(ks::uninstall_string_path(L"\"\"C:\\A\\Uninstall.exe\"\""), L"\"C:\\A\\Uninstall.exe\"");
    EXPECT_EQ(ks::uninstall_string_path(L"\"C:\\A\\Uninstall.exe\" /S"), L"\"C:\\A\\Uninstall.exe\" /S");
    EXPECT_EQ(ks::uninstall_string_path(L"\""), L"\"");
    registry_sandbox::set_text(product_key, L"UninstallString", L"\"" + app + L"\\Uninstall.exe\" /S");
    EXPECT_EQ(ks::find_uninstall_log(ks::access_list_answer()), L"");
}

// The logs that no administrator named, beside the running program and beside the product's executable,
// are taken only where nobody else could have placed them. Wine keeps no access lists, so with the
// program's own answer neither is ever taken here; with an answer that finds nobody else, both are, in
// that order.
TEST_F(product_registry_test, logs_beside_the_programs_only_where_only_administrators_write)
{
    const auto nobody = [](HANDLE, ACCESS_MASK) { return false; };
    const std::wstring product = folder_with_log(L"Product");
    ks::test::write_file(product + L"\\tavrel.exe", "MZ");
    registry_sandbox::set_text(maker_key, L"Tavrel 6 Path", product + L"\\tavrel.exe");
    EXPECT_EQ(ks::find_uninstall_log(ks::access_list_answer()), L"");
    EXPECT_EQ(ks::find_uninstall_log(nobody), product + L"\\Uninstall.ulog");

    ks::test::write_file(beside_test_program, "//Uninstall Log File v1\n");
    EXPECT_EQ(ks::find_uninstall_log(ks::access_list_answer()), L"");
    EXPECT_EQ(ks::find_uninstall_log(nobody), beside_test_program);
    EXPECT_EQ(ks::uninstall_log_beside_program(nobody), beside_test_program);
    EXPECT_EQ(ks::uninstall_log_beside_program(ks::access_list_answer()), L"");

    // Each of the log, its folder and the folders above them up to the root is asked about; any one that
    // others could change, rename or replace makes the log count as absent.
    std::size_t levels = 0;
    const auto counting = [&](HANDLE, ACCESS_MASK) {
        ++levels;
        return false;
    };
    ASSERT_EQ(ks::administrators_log_beside(product + L"\\tavrel.exe", counting), product + L"\\Uninstall.ulog");
    ASSERT_GE(levels, 4u);
    for (std::size_t level = 0; level < levels; ++level) {
        SCOPED_TRACE(level);
        std::size_t calls = 0;
        const auto one_level_open = [&](HANDLE, ACCESS_MASK) { return calls++ == level; };
        EXPECT_EQ(ks::administrators_log_beside(product + L"\\tavrel.exe", one_level_open), L"");
    }
}

// A log reached through a link counts as absent, whoever may change the places: the link's target is
// not the place the path names.
TEST_F(product_registry_test, a_log_behind_a_link_counts_as_absent)
{
    const auto nobody = [](HANDLE, ACCESS_MASK) { return false; };
    const std::wstring product = folder_with_log(L"Product");
    ks::test::write_file(product + L"\\tavrel.exe", "MZ");
    const ks::test::path_link linked(folder / L"Linked", product);
    ASSERT_TRUE(linked.made());
    EXPECT_EQ(ks::administrators_log_beside(product + L"\\tavrel.exe", nobody), product + L"\\Uninstall.ulog");
    EXPECT_EQ(ks::administrators_log_beside(folder / L"Linked\\tavrel.exe", nobody), L"");
    const std::wstring elsewhere = folder_with_log(L"Elsewhere");
    ks::test::make_folders(folder / L"Plain");
    const ks::test::path_link log_link(folder / L"Plain\\Uninstall.ulog", elsewhere + L"\\Uninstall.ulog");
    ASSERT_TRUE(log_link.made());
    EXPECT_EQ(ks::administrators_log_beside(folder / L"Plain\\tavrel.exe", nobody), L"");
}

TEST_F(product_registry_test, current_folder_is_never_searched)
{
    const std::wstring here = folder_with_log(L"Current");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(here.c_str()));
    registry_sandbox::set_text(product_key, L"UninstallString", L"Uninstall.exe");
    const std::wstring found = ks::find_uninstall_log(ks::access_list_answer());
    ::SetCurrentDirectoryW(previous);
    EXPECT_EQ(found, L"");
    EXPECT_EQ(ks::product_executable_path(), L"");
}

// A path without a folder part, an empty one included (as a failed read of the program's path gives),
// finds no log: neither in the current folder nor at the root of the current drive.
TEST_F(product_registry_test, a_path_without_a_folder_finds_no_log)
{
    const std::wstring here = folder_with_log(L"Current");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(here.c_str()));
    const auto restore = ks::make_scope_exit([&] { ::SetCurrentDirectoryW(previous); });
    const std::wstring at_root = here.substr(0, 3) + L"Uninstall.ulog";
    ASSERT_FALSE(ks::test::path_exists(at_root)) << "a log already lies at the drive's root";
    ks::test::write_file(at_root, "//Uninstall Log File v1\n");
    const auto remove = ks::make_scope_exit([&] { ks::test::delete_tree(at_root); });

    EXPECT_EQ(ks::uninstall_log_beside(L""), L"");
    EXPECT_EQ(ks::uninstall_log_beside(L"Uninstall.exe"), L"");
    EXPECT_EQ(ks::uninstall_log_beside(here + L"\\Uninstall.exe"), here + L"\\Uninstall.ulog");
    EXPECT_EQ(ks::uninstall_log_beside(folder / L"Elsewhere\\Uninstall.exe"), L"");
}

// A recorded path that does not name one place by itself counts as absent, even where the current folder
// would make it name an existing file and log.
TEST_F(product_registry_test, paths_that_do_not_name_one_place_count_as_absent)
{
    const std::wstring here = folder_with_log(L"Sub");
    ks::test::write_file(here + L"\\tavrel.exe", "MZ");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.path().c_str()));
    const auto restore = ks::make_scope_exit([&] { ::SetCurrentDirectoryW(previous); });
    for (const std::wstring& spelling :
         {std::wstring(L"Sub\\tavrel.exe"), folder.path().substr(0, 2) + L"Sub\\tavrel.exe", here + L"\\.\\tavrel.exe",
          here + L"\\..\\Sub\\tavrel.exe"}) {
        SCOPED_TRACE(std::string(spelling.begin(), spelling.end()));
        ks::forget_product_executable_path();
        registry_sandbox::set_text(maker_key, L"Tavrel 6 Path", spelling);
        registry_sandbox::set_text(product_key, L"UninstallString", spelling);
        EXPECT_EQ(ks::product_executable_path(), L"");
        EXPECT_EQ(ks::find_uninstall_log(ks::access_list_answer()), L"");
    }
    // The same place named by itself is found.
    ks::forget_product_executable_path();
    registry_sandbox::set_text(maker_key, L"Tavrel 6 Path", here + L"\\tavrel.exe");
    EXPECT_EQ(ks::product_executable_path(), here + L"\\tavrel.exe");
    ks::forget_product_executable_path();
}

TEST_F(product_registry_test, unreadable_uninstall_entry_raises_the_windows_code)
{
    registry_sandbox::set_text(product_key, L"UninstallString", L"C:\\P\\App\\Uninstall.exe");
    registry_sandbox::deny_all_access(product_key);
    try {
        ks::find_uninstall_log(ks::access_list_answer());
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_ACCESS_DENIED);
    }
}

TEST_F(product_registry_test, executable_path_is_read_once)
{
    const std::wstring first = folder / L"first.exe";
    const std::wstring second = folder / L"second.exe";
    ks::test::write_file(first, "MZ");
    ks::test::write_file(second, "MZ");
    registry_sandbox::set_text(maker_key, L"Tavrel 6 Path", first);
    EXPECT_EQ(ks::product_executable_path(), first);
    registry_sandbox::set_text(maker_key, L"Tavrel 6 Path", second);
    EXPECT_EQ(ks::product_executable_path(), first);
    ks::forget_product_executable_path();
    EXPECT_EQ(ks::product_executable_path(), second);
}

TEST_F(product_registry_test, executable_path_empty_unless_it_exists)
{
    registry_sandbox::set_text(maker_key, L"Tavrel 6 Path", folder / L"gone.exe");
    EXPECT_EQ(ks::product_executable_path(), L"");
    ks::forget_product_executable_path();
    registry_sandbox::set_text(maker_key, L"Other Path", folder.path());
    registry_sandbox::set_text(maker_key, L"Tavrel 6 Path", L"%TEMP%");
    EXPECT_EQ(ks::product_executable_path(), L"");
    ks::forget_product_executable_path();
    // A folder is a file-system object too.
    registry_sandbox::set_text(maker_key, L"Tavrel 6 Path", folder.path());
    EXPECT_EQ(ks::product_executable_path(), folder.path());
}

TEST_F(product_registry_test, failed_read_is_not_kept)
{
    const std::wstring exe = folder / L"tavrel.exe";
    ks::test::write_file(exe, "MZ");
    registry_sandbox::set_text(maker_key, L"Tavrel 6 Path", exe);
    registry_sandbox::deny_all_access(maker_key);
    EXPECT_THROW(ks::product_executable_path(), std::system_error);
    registry_sandbox::allow_all_access(maker_key);
    EXPECT_EQ(ks::product_executable_path(), exe);
}

} // namespace
