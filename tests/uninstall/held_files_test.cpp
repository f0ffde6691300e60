#include "uninstall/held_files.h"

#include "platform/path_identity.h"
#include "platform/place_trust.h"
#include "platform/restart_deletion.h"
#include "platform/unique_handle.h"
#include "support/machine_registry.h"
#include "support/path_link.h"
#include "support/started_program.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ks::held_entry;
using ks::log_entry;
using ks::removal_result;
using ks::test::make_folders;
using ks::test::path_exists;
using ks::test::temp_folder;
using ks::test::write_file;

log_entry folder_entry(const std::wstring& path)
{
    return {ks::entry_folder, 0, true, path};
}

log_entry file_entry(const std::wstring& path)
{
    return {1, 0, true, path};
}

// The file held open by another handle that does not share deletion, as an editor or a scanner holds it.
ks::unique_file hold(const std::wstring& path)
{
    ks::unique_file held{::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr)};
    EXPECT_TRUE(held) << ::GetLastError();
    return held;
}

// An installation folder with a subfolder and a file in it, listed as an installer lists them; the walk
// goes from the last entry to the first.
class held_files_test : public ::testing::Test {
protected:
    held_files_test()
    {
        make_folders(sub);
        write_file(file, "data");
    }

    // What the walk leaves of the layout while the file is held: the file, then its folder and the
    // installation folder, in walk order, each held back as the walk holds it back.
    std::vector<held_entry> walk()
    {
        std::vector<held_entry> held;
        const log_entry listed[] = {folder_entry(install), folder_entry(sub), file_entry(file)};
        for (std::size_t index = 3; index > 0; --index) {
            const log_entry& entry = listed[index - 1];
            const DWORD error = ks::remove_entry(entry, false);
            if (error != ERROR_SUCCESS) {
                EXPECT_TRUE(ks::holds_back(entry, error, held, L"")) << index << ": " << error;
                held.push_back({index, entry, removal_result::left, error});
            }
        }
        return held;
    }

    ks::held_files_settings settings(bool others_can_change)
    {
        ks::held_files_settings how;
        how.find_holders = [this](const std::vector<std::wstring>& files) {
            asked_about = files;
            return std::vector<ks::file_holder>{{L"Sample Editor", 4242}};
        };
        how.others_hold = [others_can_change](HANDLE, ACCESS_MASK) { return others_can_change; };
        how.mark = [this](const wchar_t* path) {
            marked.push_back(path);
            return static_cast<DWORD>(ERROR_SUCCESS);
        };
        return how;
    }

    temp_folder root;
    const std::wstring install = root / L"App";
    const std::wstring sub = install + L"\\data";
    const std::wstring file = sub + L"\\held.bin";
    std::vector<std::wstring> asked_about;
    std::vector<std::wstring> marked;
};

TEST_F(held_files_test, tells_a_held_file_from_other_failures)
{
    ks::unique_file held = hold(file);
    const DWORD error = ks::remove_entry(file_entry(file), false);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), error);
    EXPECT_TRUE(ks::held_by_another_program(file, error));
    EXPECT_TRUE(ks::held_by_another_program(file, ERROR_LOCK_VIOLATION));
    held.reset();
    // Access denied on a file that anyone may open for writing is an access list's refusal, no holder's.
    EXPECT_FALSE(ks::held_by_another_program(file, ERROR_ACCESS_DENIED));
    EXPECT_FALSE(ks::held_by_another_program(file, ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(ks::held_by_another_program(file, ERROR_DIR_NOT_EMPTY));
}

TEST_F(held_files_test, holds_back_held_files_and_the_folders_they_keep)
{
    ks::unique_file held_file = hold(file);
    std::vector<held_entry> held;
    EXPECT_TRUE(ks::holds_back(file_entry(file), ERROR_SHARING_VIOLATION, held, L""));
    // The running program's own file is the removal helper's to delete.
    EXPECT_FALSE(ks::holds_back(file_entry(file), ERROR_SHARING_VIOLATION, held, ks::normalised_path(file)));
    // A folder is held back only while a held file lies in it, and only when it was not empty.
    EXPECT_FALSE(ks::holds_back(folder_entry(sub), ERROR_DIR_NOT_EMPTY, held, L""));
    held.push_back({3, file_entry(file), removal_result::left, ERROR_SHARING_VIOLATION});
    EXPECT_TRUE(ks::holds_back(folder_entry(sub), ERROR_DIR_NOT_EMPTY, held, L""));
    EXPECT_TRUE(ks::holds_back(folder_entry(install), ERROR_DIR_NOT_EMPTY, held, L""));
    EXPECT_FALSE(ks::holds_back(folder_entry(sub), ERROR_ACCESS_DENIED, held, L""));
    EXPECT_FALSE(ks::holds_back(folder_entry(root / L"Other"), ERROR_DIR_NOT_EMPTY, held, L""));
    EXPECT_FALSE(ks::holds_back(folder_entry(install + L"\\dat"), ERROR_DIR_NOT_EMPTY, held, L""));
}

// The user closes the holder and answers Retry: the held-back entries are walked again in their order and
// everything goes; nothing is marked.
TEST_F(held_files_test, retry_after_the_holder_let_go_removes_everything)
{
    ks::unique_file held_file = hold(file);
    std::vector<held_entry> held = walk();
    ASSERT_EQ(3u, held.size());
    std::vector<std::vector<ks::file_holder>> asked;
    ks::held_files_settings how = settings(false);
    how.ask_retry = [&](const std::vector<ks::file_holder>& holders) {
        asked.push_back(holders);
        if (asked.size() == 2) {
            held_file.reset();
        }
        return true;
    };
    const ks::held_files_outcome outcome = ks::settle_held_entries(held, false, install, {}, how);
    ASSERT_EQ(2u, asked.size()) << "asked again while the file was still held, then not at all";
    ASSERT_EQ(1u, asked[1].size());
    EXPECT_EQ(L"Sample Editor", asked[1][0].name);
    EXPECT_EQ(4242u, asked[1][0].process_id);
    EXPECT_EQ(std::vector<std::wstring>{file}, asked_about);
    EXPECT_FALSE(outcome.held);
    EXPECT_EQ(0, outcome.marked);
    EXPECT_TRUE(marked.empty());
    for (const held_entry& entry : held) {
        EXPECT_EQ(removal_result::removed, entry.result) << entry.index;
        EXPECT_EQ(0u, entry.error) << entry.index;
    }
    EXPECT_FALSE(path_exists(install));
}

// Nobody asks (a silent run), or the user goes on: the held file, then each folder that holds only what
// is marked, is marked where nobody but the system and the administrators can change anything.
TEST_F(held_files_test, what_stays_held_is_marked_for_the_restart_in_walk_order)
{
    ks::unique_file held_file = hold(file);
    for (const bool asks : {false, true}) {
        SCOPED_TRACE(asks ? "the user goes on" : "silent");
        marked.clear();
        std::vector<held_entry> held = walk();
        ks::held_files_settings how = settings(false);
        int questions = 0;
        if (asks) {
            how.ask_retry = [&](const std::vector<ks::file_holder>&) { return ++questions == 0; };
        }
        const ks::held_files_outcome outcome = ks::settle_held_entries(held, false, install, {}, how);
        EXPECT_EQ(asks ? 1 : 0, questions);
        EXPECT_TRUE(outcome.held);
        ASSERT_EQ(1u, outcome.holders.size());
        EXPECT_EQ(3, outcome.marked);
        EXPECT_EQ((std::vector<std::wstring>{file, sub, install}), marked);
        ASSERT_EQ(3u, held.size());
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), held[0].error);
        EXPECT_EQ(static_cast<DWORD>(ERROR_DIR_NOT_EMPTY), held[1].error);
        for (const held_entry& entry : held) {
            EXPECT_EQ(removal_result::at_restart, entry.result) << entry.index;
        }
    }
}

TEST_F(held_files_test, nothing_is_marked_where_others_could_change_it_or_something_else_stays)
{
    ks::unique_file held_file = hold(file);
    {
        SCOPED_TRACE("a folder others can change");
        std::vector<held_entry> held = walk();
        const ks::held_files_outcome outcome = ks::settle_held_entries(held, false, install, {}, settings(true));
        EXPECT_TRUE(outcome.held);
        EXPECT_EQ(0, outcome.marked);
        EXPECT_TRUE(marked.empty());
        for (const held_entry& entry : held) {
            EXPECT_EQ(removal_result::left, entry.result) << entry.index;
        }
    }
    {
        SCOPED_TRACE("a file of the user beside the held one");
        write_file(sub + L"\\notes.txt", "mine");
        std::vector<held_entry> held = walk();
        const ks::held_files_outcome outcome = ks::settle_held_entries(held, false, install, {}, settings(false));
        EXPECT_EQ(1, outcome.marked);
        EXPECT_EQ(std::vector<std::wstring>{file}, marked);
        EXPECT_EQ(removal_result::at_restart, held[0].result);
        EXPECT_EQ(removal_result::left, held[1].result);
        EXPECT_EQ(removal_result::left, held[2].result);
        EXPECT_TRUE(path_exists(sub + L"\\notes.txt"));
    }
}

// A file that can be renamed (a running program's image, held by the system with deletion shared) goes
// to a fresh name for its mark; when the mark then fails, it gets its own name back and is left, where
// the user, the record and a second run look for it.
TEST_F(held_files_test, a_file_renamed_for_a_mark_that_failed_gets_its_name_back)
{
    std::vector<held_entry> held = {{1, file_entry(file), removal_result::left, ERROR_SHARING_VIOLATION}};
    ks::held_files_settings how = settings(false);
    std::vector<std::wstring> tried;
    how.mark = [&](const wchar_t* path) {
        tried.push_back(path);
        return static_cast<DWORD>(ERROR_ACCESS_DENIED);
    };
    const ks::held_files_outcome outcome = ks::settle_held_entries(held, false, install, {}, how);
    EXPECT_EQ(0, outcome.marked);
    EXPECT_EQ(removal_result::left, held[0].result);
    ASSERT_EQ(1u, tried.size());
    EXPECT_NE(ks::normalised_path(file), tried[0]) << "the file was renamed before its mark";
    EXPECT_FALSE(path_exists(tried[0]));
    EXPECT_EQ("data", ks::test::read_file(file));
}

// The running program's own file and the uninstall log do not keep their folder from being marked: the
// removal helper deletes the one and the run the other long before the restart.
TEST_F(held_files_test, the_programs_own_file_and_the_log_do_not_keep_their_folder)
{
    const std::wstring own = install + L"\\Uninstall.exe";
    const std::wstring log = install + L"\\Uninstall.ulog";
    write_file(own, "the uninstaller");
    write_file(log, "the log");
    ks::unique_file held_file = hold(file);
    std::vector<held_entry> held = walk();
    const ks::held_files_outcome outcome = ks::settle_held_entries(
        held, false, install, {ks::normalised_path(own), ks::normalised_path(log)}, settings(false));
    EXPECT_EQ(3, outcome.marked);
    EXPECT_EQ(install, marked.back());
}

// A folder that another program holds open without delete sharing (a process whose current folder it
// is) is held back like a held file: named to the Restart Manager, tried again on Retry, marked for the
// restart when it stays held.
TEST_F(held_files_test, a_folder_held_open_is_held_back_like_a_held_file)
{
    const std::wstring pinned = install + L"\\pinned";
    make_folders(pinned);
    const auto pin = [&] {
        return ks::unique_file{::CreateFileW(pinned.c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    };
    ks::unique_file held_folder = pin();
    ASSERT_TRUE(held_folder);
    const DWORD error = ks::remove_entry(folder_entry(pinned), false);
    ASSERT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), error);
    EXPECT_TRUE(ks::holds_back(folder_entry(pinned), error, {}, L""));
    EXPECT_FALSE(ks::holds_back(folder_entry(pinned), ERROR_ACCESS_DENIED, {}, L""));
    {
        SCOPED_TRACE("silent: marked");
        std::vector<held_entry> held = {{1, folder_entry(pinned), removal_result::left, error}};
        const ks::held_files_outcome outcome = ks::settle_held_entries(held, false, install, {}, settings(false));
        EXPECT_EQ(std::vector<std::wstring>{pinned}, asked_about);
        EXPECT_TRUE(outcome.held);
        EXPECT_EQ(1, outcome.marked);
        EXPECT_EQ(std::vector<std::wstring>{pinned}, marked);
        EXPECT_EQ(removal_result::at_restart, held[0].result);
    }
    {
        SCOPED_TRACE("retry once the holder let go");
        std::vector<held_entry> held = {{1, folder_entry(pinned), removal_result::left, error}};
        ks::held_files_settings how = settings(false);
        how.ask_retry = [&](const std::vector<ks::file_holder>&) {
            held_folder.reset();
            return true;
        };
        const ks::held_files_outcome outcome = ks::settle_held_entries(held, false, install, {}, how);
        EXPECT_FALSE(outcome.held);
        EXPECT_EQ(removal_result::removed, held[0].result);
        EXPECT_FALSE(path_exists(pinned));
    }
}

TEST_F(held_files_test, marks_only_inside_the_installation_folder_without_links)
{
    const auto nobody = [](HANDLE, ACCESS_MASK) { return false; };
    EXPECT_TRUE(ks::may_delete_at_restart(file, false, install, nobody));
    EXPECT_TRUE(ks::may_delete_at_restart(install, true, install, nobody));
    EXPECT_TRUE(ks::may_delete_at_restart(file, false, install + L"\\", nobody));
    EXPECT_FALSE(ks::may_delete_at_restart(file, false, sub + L"\\other", nobody));
    EXPECT_FALSE(ks::may_delete_at_restart(file, true, install, nobody)) << "a file where a folder is meant";
    EXPECT_FALSE(ks::may_delete_at_restart(root.path(), true, install, nobody));
    EXPECT_FALSE(ks::may_delete_at_restart(install + L"\\missing.bin", false, install, nobody));
    EXPECT_FALSE(ks::may_delete_at_restart(L"App\\data\\held.bin", false, install, nobody));

    // Each level is asked, from the place up to the installation folder, that one included, whether
    // others can change it; then each folder from the installation folder up to the volume's root whether
    // others can delete, rename or replace it, on itself and on the folder that holds it.
    std::vector<std::pair<std::wstring, ACCESS_MASK>> expected = {
        {ks::normalised_path(file), ks::change_rights(false)},
        {ks::normalised_path(sub), ks::change_rights(true)},
        {ks::normalised_path(install), ks::change_rights(true)}};
    for (std::wstring level = ks::normalised_path(install); level.size() > 3;) {
        expected.emplace_back(level, ks::replace_rights_on_folder);
        level.resize(std::max<std::size_t>(level.find_last_of(L'\\'), 3));
        expected.emplace_back(level, ks::replace_rights_on_parent);
    }
    std::vector<std::pair<std::wstring, ACCESS_MASK>> asked;
    const auto recording = [&](HANDLE place, ACCESS_MASK rights) {
        wchar_t path[MAX_PATH] = {};
        ::GetFinalPathNameByHandleW(place, path, MAX_PATH, FILE_NAME_NORMALIZED);
        asked.emplace_back(ks::normalised_path(path), rights);
        return false;
    };
    ASSERT_TRUE(ks::may_delete_at_restart(file, false, install, recording));
    ASSERT_EQ(expected.size(), asked.size());
    for (std::size_t level = 0; level < asked.size(); ++level) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(ks::same_normalised_path(asked[level].first, expected[level].first));
        EXPECT_EQ(expected[level].second, asked[level].second);
        // Any one of them that others could change, rename or replace forbids the marking.
        std::size_t calls = 0;
        const auto one_level_open = [&](HANDLE, ACCESS_MASK) { return calls++ == level; };
        EXPECT_FALSE(ks::may_delete_at_restart(file, false, install, one_level_open));
    }

    // A link on the way, or at the place, leads elsewhere: the restart's deletion would follow it.
    const std::wstring elsewhere = root / L"Elsewhere";
    make_folders(elsewhere);
    write_file(elsewhere + L"\\victim.bin", "not ours");
    const ks::test::path_link folder_link(install + L"\\linked", elsewhere);
    const ks::test::path_link file_link(install + L"\\victim.bin", elsewhere + L"\\victim.bin");
    ASSERT_TRUE(folder_link.made() && file_link.made());
    EXPECT_FALSE(ks::may_delete_at_restart(install + L"\\linked\\victim.bin", false, install, nobody));
    EXPECT_FALSE(ks::may_delete_at_restart(install + L"\\linked", true, install, nobody));
    EXPECT_FALSE(ks::may_delete_at_restart(install + L"\\victim.bin", false, install, nobody));
    const ks::test::path_link install_link(root / L"AppLink", install);
    ASSERT_TRUE(install_link.made());
    EXPECT_FALSE(ks::may_delete_at_restart(root / L"AppLink\\data\\held.bin", false, root / L"AppLink", nobody));
}

// With the system's own marking: the held file, then its folders, are in the restart's list in that order,
// and a restart of the prefix (wineboot -r carries out the list) deletes them all.
TEST_F(held_files_test, the_restart_deletes_what_was_marked)
{
    const ks::test::saved_restart_operations saved;
    ks::unique_file held_file = hold(file);
    std::vector<held_entry> held = walk();
    ks::held_files_settings how = settings(false);
    how.mark = [](const wchar_t* path) { return ks::mark_for_deletion_at_restart(path); };
    ASSERT_EQ(3, ks::settle_held_entries(held, false, install, {}, how).marked);
    held_file.reset();
    std::vector<std::wstring> ours;
    for (const std::wstring& path : ks::test::restart_deletions()) {
        for (const std::wstring& place : {file, sub, install}) {
            if (ks::same_normalised_path(ks::normalised_path(path), ks::normalised_path(place))) {
                ours.push_back(place);
            }
        }
    }
    EXPECT_EQ((std::vector<std::wstring>{file, sub, install}), ours);

    wchar_t system[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetSystemDirectoryW(system, MAX_PATH));
    ks::test::program_start restart(L"wineboot.exe -r");
    restart.application = std::wstring(system) + L"\\wineboot.exe";
    const ks::test::started_program wineboot(restart);
    ASSERT_TRUE(wineboot) << wineboot.start_error();
    ASSERT_TRUE(wineboot.wait_for_exit(120000).has_value()) << "wineboot -r did not end";
    EXPECT_FALSE(path_exists(file));
    EXPECT_FALSE(path_exists(install));
}

} // namespace
