#include "uninstall/installation_links.h"

#include "platform/path_identity.h"
#include "platform/place_trust.h"
#include "support/path_link.h"
#include "support/temp_folder.h"
#include "uninstall/removal_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ks::log_entry;
using ks::test::make_folders;
using ks::test::path_exists;
using ks::test::temp_folder;
using ks::test::write_file;

// An installation its administrator moved: the product lies in Moved\Tavrel 6, reached through a link
// Programs\Tavrel 6, and its log names every place by the link's path. Wine keeps no access lists, so
// the answer about them is given here: by nobody but the administrators, or with Programs (where the link
// lies) open to users.
class installation_links_test : public ::testing::Test {
protected:
    bool lay_out() const
    {
        make_folders(moved + L"\\data");
        make_folders(root / L"Programs");
        make_folders(root / L"Victim");
        write_file(moved + L"\\data\\a.bin", "a");
        write_file(moved + L"\\b.txt", "b");
        write_file(root / L"Victim\\v.txt", "not the product's");
        return true;
    }

    ks::uninstall_log logged() const
    {
        ks::uninstall_log log;
        log.install_folder = linked;
        log.entries = {{ks::entry_folder, 0, true, linked},
                       {ks::entry_folder, 0, true, linked + L"\\data"},
                       {1, 0, true, linked + L"\\data\\a.bin"},
                       {1, 0, true, linked + L"\\b.txt"},
                       {1, 0, true, linked + L"\\inner\\v.txt"}};
        return log;
    }

    // The walk's results, in walk order: "error" per entry.
    static std::vector<DWORD> walk(ks::uninstall_log& log)
    {
        std::vector<DWORD> errors;
        int own_folders = -1;
        ks::remove_entries(
            log, false, own_folders,
            [&](std::size_t, const log_entry&, ks::removal_result, DWORD error) { errors.push_back(error); });
        return errors;
    }

    temp_folder root;
    const std::wstring moved = root / L"Moved\\Tavrel 6";
    const std::wstring linked = root / L"Programs\\Tavrel 6";
    const bool laid_out = lay_out();
    const ks::test::path_link installation_link{linked, moved};
    // A link inside the installation folder, which is never followed.
    const ks::test::path_link inner_link{moved + L"\\inner", root / L"Victim"};
};

TEST_F(installation_links_test, an_administrators_link_is_followed)
{
    ASSERT_TRUE(installation_link.made() && inner_link.made());
    ks::uninstall_log log = logged();
    std::wstring log_path = linked + L"\\Uninstall.ulog";
    std::wstring program_path = linked + L"\\Uninstall.exe";
    const auto nobody = [](HANDLE, ACCESS_MASK) { return false; };
    const std::wstring followed = ks::follow_administrators_links(log, log_path, program_path, nobody);
    EXPECT_TRUE(ks::same_normalised_path(followed, ks::normalised_path(moved)));
    EXPECT_TRUE(ks::same_normalised_path(log.install_folder, ks::normalised_path(moved)));
    EXPECT_TRUE(ks::same_normalised_path(log_path, ks::normalised_path(moved + L"\\Uninstall.ulog")));
    EXPECT_TRUE(ks::same_normalised_path(program_path, ks::normalised_path(moved + L"\\Uninstall.exe")));
    // A program started from elsewhere is judged where it was started.
    std::wstring elsewhere = root / L"Downloads\\Uninstall.exe";
    ks::uninstall_log again = logged();
    ks::follow_administrators_links(again, log_path, elsewhere, nobody);
    EXPECT_EQ(root / L"Downloads\\Uninstall.exe", elsewhere);
    EXPECT_TRUE(ks::same_normalised_path(log.entries.back().path, ks::normalised_path(moved) + L"\\inner\\v.txt"));

    // The walk goes from the last entry to the first: the link inside still leads elsewhere and is
    // refused, the folder that holds it stays; everything else goes.
    EXPECT_EQ((std::vector<DWORD>{ks::path_differs_error, 0, 0, 0, ERROR_DIR_NOT_EMPTY}), walk(log));
    EXPECT_TRUE(path_exists(root / L"Victim\\v.txt"));
    EXPECT_FALSE(path_exists(moved + L"\\b.txt"));
    EXPECT_FALSE(path_exists(moved + L"\\data"));
}

TEST_F(installation_links_test, a_link_that_users_could_have_placed_is_not_followed)
{
    ASSERT_TRUE(installation_link.made() && inner_link.made());
    const std::wstring users_folder = ks::normalised_path(root / L"Programs");
    const auto users_may_change_programs = [&](HANDLE place, ACCESS_MASK) {
        wchar_t path[MAX_PATH] = {};
        ::GetFinalPathNameByHandleW(place, path, MAX_PATH, FILE_NAME_NORMALIZED);
        return ks::same_normalised_path(ks::normalised_path(path), users_folder);
    };
    for (const ks::access_answer& answer : {ks::access_answer(users_may_change_programs), ks::access_list_answer()}) {
        ks::uninstall_log log = logged();
        std::wstring log_path = linked + L"\\Uninstall.ulog";
        std::wstring program_path = linked + L"\\Uninstall.exe";
        EXPECT_EQ(L"", ks::follow_administrators_links(log, log_path, program_path, answer));
        EXPECT_EQ(linked, log.install_folder);
        EXPECT_EQ(linked + L"\\Uninstall.ulog", log_path);
        EXPECT_EQ(linked + L"\\Uninstall.exe", program_path);
        const DWORD differs = ks::path_differs_error;
        EXPECT_EQ((std::vector<DWORD>{differs, differs, differs, differs, differs}), walk(log));
        EXPECT_TRUE(path_exists(moved + L"\\b.txt"));
        EXPECT_TRUE(path_exists(moved + L"\\data\\a.bin"));
    }
}

TEST_F(installation_links_test, a_folder_without_links_is_left_as_it_is)
{
    ks::uninstall_log log;
    log.install_folder = moved;
    log.entries = {{1, 0, true, moved + L"\\b.txt"}};
    std::wstring log_path = moved + L"\\Uninstall.ulog";
    std::wstring program_path = moved + L"\\Uninstall.exe";
    EXPECT_EQ(L"",
              ks::follow_administrators_links(log, log_path, program_path, [](HANDLE, ACCESS_MASK) { return false; }));
    EXPECT_EQ(moved + L"\\b.txt", log.entries.front().path);
}

} // namespace
