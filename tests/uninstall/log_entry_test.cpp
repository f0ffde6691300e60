/*
 * Checks how an uninstall log entry, given as a type, a sub-kind, a flag and a path, is
 * classified. One test maps entries to the action identifiers, the other asks which entries are
 * files, which have a path and which files are kept under either choice about private parameters.
 */
#include "uninstall/log_entry.h"

#include <gtest/gtest.h>

namespace {

using ks::log_entry;

TEST(log_entry, actions_as_the_run_record_and_the_log_check_name_them)
{
    struct named {
        log_entry entry;
        const char* action;
    };
    // In the file rows the sub-kind picks the action: 0 and -1 give delete, 2 gives keep and 3
    // gives keep_if_private_kept.
    for (const named& n : {named{{0, 0, true, L"C:\\F"}, "remove_folder_if_empty"},
                           named{{1, 0, true, L"C:\\f"}, "delete"}, named{{4, -1, true, L"C:\\f"}, "delete"},
                           named{{2, 2, true, L"C:\\f"}, "keep"}, named{{3, 3, true, L"C:\\f"}, "keep_if_private_kept"},
                           named{{5, 0, true, L""}, "delete_uninstall_subkey"}, named{{6, 0, true, L""}, "nothing"}}) {
        EXPECT_STREQ(ks::entry_action_id(ks::action_of(n.entry)), n.action);
    }
}

// Which entries are files, which name a place, and which files the walk keeps with and without the
// user's choice to keep private parameters.
TEST(log_entry, files_places_and_kept_files)
{
    struct row {
        int type;
        int sub_kind;
        bool file;
        bool path;
        bool kept;           // with private parameters removed
        bool kept_by_choice; // with private parameters kept
    };
    // Sub-kind 2 keeps files only: {0, 2} is a folder and not a kept file, while {1, 2} is kept
    // under both choices.
    const row rows[] = {
        {0, 0, false, true, false, false}, {0, 2, false, true, false, false},  {1, 0, true, true, false, false},
        {1, 2, true, true, true, true},    {2, 3, true, true, false, true},    {4, -1, true, true, false, false},
        {4, 2, true, true, true, true},    {5, 2, false, false, false, false}, {6, 3, false, false, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << ":" << r.sub_kind);
        const log_entry entry{r.type, r.sub_kind, true, L"C:\\x"};
        EXPECT_EQ(ks::is_file_entry(entry), r.file);
        EXPECT_EQ(ks::has_path(entry), r.path);
        EXPECT_EQ(ks::is_kept_file(entry, false), r.kept);
        EXPECT_EQ(ks::is_kept_file(entry, true), r.kept_by_choice);
    }
}

} // namespace
