// What the removal engine tells its observer about each entry: the result and the Windows error, in
// walk order, for every kind of entry and every way an entry can end.

#include "uninstall/removal_engine.h"

#include "platform/program_path.h"
#include "platform/unique_handle.h"
#include "product/product_identity.h"
#include "support/path_link.h"
#include "support/registry_sandbox.h"
#include "support/temp_folder.h"
#include "uninstall/uninstall_log.h"
#include "support/scoped_application_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ks::log_entry;
using ks::removal_result;
using ks::test::path_exists;
using ks::test::registry_sandbox;

// The registry tree the sandbox is opened on and the one the test writes a value under. The two
// registration entries in the log are both measured against it.
const std::wstring product_subkey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel 6";

// One call of the observer, kept whole. Comparing all four fields lets a single vector comparison
// check results, errors and order together.
struct told {
    std::size_t index;
    std::wstring path;
    removal_result result;
    DWORD error;
    bool operator==(const told& o) const
    {
        return index == o.index && path == o.path && result == o.result && error == o.error;
    }
};

// Used when a comparison fails and the values are printed. Each wide character is cut to one byte,
// so a path outside ASCII prints wrongly, but operator== compares the wide text and is not
// affected. The result appears as its number.
std::ostream& operator<<(std::ostream& out, const told& t)
{
    return out << t.index << " " << std::string(t.path.begin(), t.path.end()) << " " << static_cast<int>(t.result)
               << " " << t.error;
}

class removal_outcome_test : public ::testing::Test {
protected:
    // Declared before the folder and the sandbox, so it is built before them and destroyed after
    // them, and the code is set during the whole walk.
    ks::test::scoped_application_code application_code{ks::uninstaller_application_code};

    // What the observer was told, in order; the step between the files and the registration entries
    // is told as "<between>".
    std::vector<told> walk(ks::uninstall_log& log, bool keep_private)
    {
        // Collects both callbacks in one list, which is how the test can see that the step in
        // between falls at the right place and not only that it ran.
        std::vector<told> seen;
        int count = -1;
        ks::remove_entries(
            log, keep_private, count,
            [&](std::size_t index, const log_entry& entry, removal_result result, DWORD error) {
                // Registration and inert entries get a label because their path is empty in the
                // log and would say nothing in a failure message.
                seen.push_back({index,
                                entry.type == ks::entry_registration ? L"<registration>"
                                : entry.type == ks::entry_inert      ? L"<inert>"
                                                                     : entry.path,
                                result, error});
            },
            [&] {
                // Entries are told with indexes from 1, the first entry of the log being 1, so
                // index 0 cannot be mistaken for one of them.
                seen.push_back({0, L"<between>", removal_result::kept, 0});
            });
        return seen;
    }

    ks::test::temp_folder folder_;
    registry_sandbox sandbox_{{product_subkey}};
};

// Builds one entry for each way of ending, walks the log once and compares the full report. The
// entries share folders on purpose: what stays behind in a folder decides how the folder's own
// entry ends.
TEST_F(removal_outcome_test, each_entry_in_walk_order)
{
    const std::wstring app = folder_ / L"App";
    const std::wstring full = folder_ / L"Full";
    ks::test::make_folders(app);
    ks::test::make_folders(full);
    ks::test::write_file(app + L"\\gone.dat", "x");
    // A file of the same name as the running program, elsewhere, goes as any other.
    const std::wstring own_program = ks::own_program_path();
    // The part taken from the program path starts at its last backslash, so it joins to the folder
    // without another separator.
    const std::wstring same_name = app + own_program.substr(own_program.find_last_of(L'\\'));
    ks::test::write_file(same_name, "e");
    ks::test::write_file(app + L"\\kept.cfg", "k");
    ks::test::write_file(app + L"\\private.ini", "p");
    ks::test::write_file(full + L"\\stays.dat", "s");
    ks::test::write_file(app + L"\\locked.dat", "l");
    // Opened without FILE_SHARE_DELETE, so deleting the file fails with a sharing violation for as
    // long as this handle lives. It has to stay open until after the walk.
    const ks::unique_file locked(::CreateFileW((app + L"\\locked.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locked);
    // A listed folder that another program replaced with a link to a folder of its own.
    const ks::test::temp_folder elsewhere;
    ks::test::write_file(elsewhere / L"target.dat", "t");
    // The entry below names a file through this link. It resolves to a place outside the listed
    // path, so the engine reports that the path differs and leaves the target alone.
    const ks::test::path_link linked(folder_ / L"Linked", elsewhere.path());
    ASSERT_TRUE(linked.made());
    // Writing a value makes the key exist, so the first registration entry walked has something to
    // delete and the second finds it gone.
    registry_sandbox::set_text(product_subkey, L"UninstallString", L"x");

    ks::uninstall_log log;
    // The fields are type, sub-kind, flag and path. Folders stand before their contents, as in an
    // installation, so walking backwards reaches the files first. Sub-kind 2 is kept whatever the
    // choice is, and sub-kind 3 is kept here because the walk is told to keep private files.
    log.entries = {
        {ks::entry_folder, 0, true, app},
        {ks::entry_folder, 0, true, full},
        {1, 0, true, same_name},
        {1, 0, true, app + L"\\gone.dat"},
        {1, 0, true, app + L"\\missing.dat"},
        {1, 2, true, app + L"\\kept.cfg"},
        {1, 3, true, app + L"\\private.ini"},
        {1, 0, true, app + L"\\locked.dat"},
        {1, 0, true, L"relative\\x.dat"},
        {1, 0, true, folder_ / L"Linked\\target.dat"},
        {ks::entry_registration, 0, true, L""},
        {1, 0, true, own_program},
        {ks::entry_registration, 0, true, L""},
        {ks::entry_inert, 0, true, L""},
    };
    // Position 0 in the log is told as index 1, so the 14 entries run from 14 down to 1. App
    // cannot go because kept.cfg, private.ini and locked.dat are still in it, and Full because
    // stays.dat was never listed.
    const std::vector<told> seen = walk(log, true);
    // The registration entries come after every other entry, from the last to the first; the running
    // program's own file is left to the removal helper.
    const std::vector<told> expected = {
        {14, L"<inert>", removal_result::kept, 0},
        {12, own_program, removal_result::by_helper, ERROR_ACCESS_DENIED},
        {10, folder_ / L"Linked\\target.dat", removal_result::left, ks::removal_error_path_differs},
        {9, L"relative\\x.dat", removal_result::left, ks::removal_error_not_one_place},
        {8, app + L"\\locked.dat", removal_result::left, ERROR_SHARING_VIOLATION},
        {7, app + L"\\private.ini", removal_result::kept, 0},
        {6, app + L"\\kept.cfg", removal_result::kept, 0},
        {5, app + L"\\missing.dat", removal_result::absent, ERROR_FILE_NOT_FOUND},
        {4, app + L"\\gone.dat", removal_result::removed, 0},
        {3, same_name, removal_result::removed, 0},
        {2, full, removal_result::left, ERROR_DIR_NOT_EMPTY},
        {1, app, removal_result::left, ERROR_DIR_NOT_EMPTY},
        {0, L"<between>", removal_result::kept, 0},
        {13, L"<registration>", removal_result::removed, 0},
        {11, L"<registration>", removal_result::absent, ERROR_FILE_NOT_FOUND},
    };
    EXPECT_EQ(seen, expected);
    // The report alone could be wrong about the disk, so three files are looked up: one behind the
    // link, one reported removed and the running program.
    EXPECT_TRUE(path_exists(elsewhere / L"target.dat"));
    EXPECT_FALSE(path_exists(app + L"\\gone.dat"));
    EXPECT_TRUE(path_exists(own_program));
}

// One row for the function that turns an entry, the user's choice and a Windows error into a
// result, without walking a log.
struct result_case {
    const char* name;
    log_entry entry;
    bool keep_private;
    DWORD error;
    removal_result result;
};

class removal_result_test : public ::testing::TestWithParam<result_case> {};

TEST_P(removal_result_test, from_the_entry_and_its_error)
{
    const result_case& c = GetParam();
    EXPECT_EQ(ks::removal_result_of(c.entry, c.keep_private, c.error), c.result);
}

// Types 1 to 4 are treated alike. With error 0, sub-kind 3 gives kept when the choice is true and
// removed when it is false. Access denied on an ordinary path gives left, whereas the walk above
// reports by_helper for the same error on the running program. The first field becomes part of the
// test name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    removal_engine, removal_result_test,
    ::testing::Values(
        result_case{"file_removed", {1, 0, true, L"C:\\a"}, false, 0, removal_result::removed},
        result_case{"file_missing", {2, 0, true, L"C:\\a"}, false, ERROR_FILE_NOT_FOUND, removal_result::absent},
        result_case{"file_folder_missing", {3, 0, true, L"C:\\a"}, false, ERROR_PATH_NOT_FOUND, removal_result::absent},
        result_case{"file_in_use", {4, 0, true, L"C:\\a"}, false, ERROR_SHARING_VIOLATION, removal_result::left},
        result_case{"file_denied", {1, 0, true, L"C:\\a"}, false, ERROR_ACCESS_DENIED, removal_result::left},
        result_case{"kept_file", {1, 2, true, L"C:\\a"}, false, 0, removal_result::kept},
        result_case{"private_kept_by_choice", {1, 3, true, L"C:\\a"}, true, 0, removal_result::kept},
        result_case{"private_removed", {1, 3, true, L"C:\\a"}, false, 0, removal_result::removed},
        result_case{
            "path_differs", {1, 0, true, L"C:\\a"}, false, ks::removal_error_path_differs, removal_result::left},
        result_case{"not_one_place", {1, 0, true, L"a"}, false, ks::removal_error_not_one_place, removal_result::left},
        result_case{"folder_removed", {0, 0, true, L"C:\\F"}, false, 0, removal_result::removed},
        result_case{"folder_not_empty", {0, 0, true, L"C:\\F"}, false, ERROR_DIR_NOT_EMPTY, removal_result::left},
        result_case{"folder_missing", {0, 0, true, L"C:\\F"}, false, ERROR_FILE_NOT_FOUND, removal_result::absent},
        result_case{"registration_deleted", {5, 0, true, L""}, false, 0, removal_result::removed},
        result_case{"registration_missing", {5, 0, true, L""}, false, ERROR_FILE_NOT_FOUND, removal_result::absent},
        result_case{"registration_denied", {5, 0, true, L""}, false, ERROR_ACCESS_DENIED, removal_result::left},
        result_case{"inert", {6, 0, true, L""}, false, 0, removal_result::kept}),
    [](const ::testing::TestParamInfo<result_case>& info) { return std::string(info.param.name); });

} // namespace
