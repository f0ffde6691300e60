#include "shell/uninstall_app.h"

#include "platform/path_identity.h"
#include "platform/place_trust.h"
#include "platform/restart_deletion.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "product/product_identity.h"
#include "support/file_tree.h"
#include "support/machine_registry.h"
#include "support/registry_sandbox.h"
#include "support/run_record_lines.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ks::test::path_exists;
using ks::test::temp_folder;
using ks::test::write_file;

// The uninstall as the application object runs it, from the walk through the settling of held files to
// the exit code, on a real installation with a file another program holds. Only the answer about access
// lists is replaced (Wine keeps none, so every place reads as the user's): everything else, the
// installation folder handed to the check, which places count as folders and the marking itself, is the
// program's own.
TEST(uninstall_app, a_held_file_is_marked_for_the_restart_and_the_silent_run_ends_3010)
{
    const ks::test::registry_sandbox sandbox{
        {L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel 6", L"Software\\Kestrin"}};
    const ks::test::saved_restart_operations saved;
    ks::forget_product_executable_path();
    temp_folder root;
    const std::wstring install = root / L"Tavrel 6";
    const std::wstring data = install + L"\\data";
    const std::wstring held_path = data + L"\\held.bin";
    const std::wstring free_path = install + L"\\readme.txt";
    const std::wstring log_path = install + L"\\Uninstall.ulog";
    const std::wstring record_path = root / L"record.jsonl";
    ks::test::make_folders(data);
    write_file(held_path, "held");
    write_file(free_path, "free");
    write_file(log_path, "//Uninstall Log File v1\r\n//Brenlo 6.04f\r\n//Install Brenlo\r\n//Install Path : " +
                             ks::narrow(install, 1252) + "\r\n//Shortcut Path : " + ks::narrow(install, 1252) +
                             "\r\n1:000:1 -- " + ks::narrow(install, 1252) + "\r\n2:000:1 -- " +
                             ks::narrow(data, 1252) + "\r\n3:100:1 -- " + ks::narrow(data, 1252) +
                             "\\HELD.BIN\r\n4:100:1 -- " + ks::narrow(free_path, 1252) + "\r\n");
    // Held as an editor holds it, without sharing deletion.
    ks::unique_file holder{::CreateFileW(held_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr)};
    ASSERT_TRUE(holder) << ::GetLastError();

    ks::uninstall_app& app = ks::uninstall_app::instance();
    std::vector<std::pair<std::wstring, ACCESS_MASK>> asked;
    app.others_hold = [&](HANDLE place, ACCESS_MASK rights) {
        wchar_t path[MAX_PATH] = {};
        ::GetFinalPathNameByHandleW(place, path, MAX_PATH, FILE_NAME_NORMALIZED);
        asked.emplace_back(ks::normalised_path(path), rights);
        return false;
    };
    const auto put_back = ks::make_scope_exit([&] {
        app.others_hold = ks::access_list_answer();
        app.outcome = {};
        app.record = {};
        app.log = {};
        app.log_path.clear();
        app.program_path.clear();
        app.options = {};
    });
    app.options.silent = true;
    app.record = ks::run_record(record_path);
    app.log_path = log_path;
    std::optional<ks::log_stop> stop;
    app.log.read(log_path, &stop);
    ASSERT_FALSE(stop) << stop->line_number << " " << static_cast<int>(stop->rule);
    ASSERT_EQ(4u, app.log.entries.size());
    // What the start-up found, as it tells the outcome.
    app.outcome.log_found = true;
    app.outcome.log_read_whole = true;

    ASSERT_TRUE(app.uninstall(false));
    const int exit_code = ks::exit_code_of(app.outcome, true);
    app.record.end(exit_code, app.outcome.entries_left);
    app.record = {};
    holder.reset();

    EXPECT_EQ(3010, exit_code);
    EXPECT_FALSE(path_exists(free_path));
    EXPECT_TRUE(path_exists(held_path)) << "the restart deletes it, not the run";
    const std::map<int, std::string> results = ks::test::entry_results(ks::test::read_run_record(record_path));
    EXPECT_EQ((std::map<int, std::string>{
                  {1, "at_restart/145"}, {2, "at_restart/145"}, {3, "at_restart/32"}, {4, "removed/0"}}),
              results);

    // Marked: the held file by the final path read from the place that was checked (a file held without
    // sharing deletion cannot be renamed first), not by the log's spelling of it, then its folders, each
    // once, in that order.
    std::vector<std::wstring> ours;
    for (const std::wstring& path : ks::test::restart_deletions()) {
        if (ks::normalised_path_within(ks::normalised_path(path, false), ks::normalised_path(root.path(), false))) {
            ours.push_back(ks::normalised_path(path, false));
        }
    }
    EXPECT_EQ((std::vector<std::wstring>{ks::normalised_path(held_path), ks::normalised_path(data),
                                         ks::normalised_path(install)}),
              ours);

    // The file was asked about as a file and the folders as folders, each up to the log's installation
    // folder, and the folders above that one up to the volume's root for who may replace them.
    const auto was_asked = [&](const std::wstring& path, ACCESS_MASK rights) {
        return std::any_of(asked.begin(), asked.end(), [&](const std::pair<std::wstring, ACCESS_MASK>& one) {
            return ks::same_normalised_path(one.first, ks::normalised_path(path)) && one.second == rights;
        });
    };
    EXPECT_TRUE(was_asked(held_path, ks::change_rights(false)));
    EXPECT_TRUE(was_asked(data, ks::change_rights(true)));
    EXPECT_TRUE(was_asked(install, ks::change_rights(true)));
    EXPECT_TRUE(was_asked(install, ks::replace_rights_on_folder));
    EXPECT_TRUE(was_asked(root.path(), ks::replace_rights_on_parent));
    EXPECT_TRUE(was_asked(install.substr(0, 3), ks::replace_rights_on_parent));
    EXPECT_FALSE(was_asked(root.path(), ks::change_rights(true))) << "the check went above the installation folder";
}

} // namespace
