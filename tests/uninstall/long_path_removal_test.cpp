#include "uninstall/removal_engine.h"

#include "platform/w2a_codecvt.h"
#include "product/product_identity.h"
#include "support/scoped_application_code.h"
#include "support/temp_folder.h"
#include "uninstall/uninstall_log.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using ks::log_entry;
using ks::removal_result;
using ks::test::path_exists;
using ks::test::temp_folder;

struct seen_entry {
    std::wstring path;
    removal_result result;
    DWORD error;
};

// An installation whose folders go deeper than the 259 characters the system takes as a plain path:
// every entry is opened through the long form, so what is there is removed and what is not is told
// absent from there (Windows without long-path support would answer "path not found" to the plain form
// of a path that exists; Wine has no such limit, which the test of path_to_open covers).
TEST(long_path_removal, entries_deeper_than_260_characters_go_in_the_walk)
{
    const ks::test::scoped_application_code application_code{ks::uninstaller_application_code};
    const temp_folder folder;
    std::vector<std::wstring> levels = {folder / L"Brenlo 6"};
    while (levels.back().size() < 280) {
        levels.push_back(levels.back() + L"\\Plug-ins of a deeply nested package " + std::to_wstring(levels.size()));
    }
    ks::test::make_folders(levels.back());
    const std::wstring deep_file = levels.back() + L"\\Brenlo import filter.dll";
    const std::wstring read_only = levels.back() + L"\\Brenlo export filter.dll";
    const std::wstring gone = levels.back() + L"\\Brenlo removed earlier.dll";
    ks::test::write_file(deep_file, "i");
    ks::test::write_file(read_only, "e");
    ASSERT_TRUE(::SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_GE(deep_file.size(), 300u);

    ks::uninstall_log log;
    for (const std::wstring& level : levels) {
        log.entries.push_back({ks::entry_folder, 0, true, level});
    }
    for (const std::wstring& file : {deep_file, read_only, gone}) {
        log.entries.push_back({ks::entry_file_first, 0, true, file});
    }
    std::vector<seen_entry> seen;
    int count = -1;
    ks::remove_entries(log, false, count, [&](std::size_t, const log_entry& entry, removal_result result, DWORD error) {
        seen.push_back({entry.path, result, error});
    });

    ASSERT_EQ(seen.size(), levels.size() + 3);
    const struct {
        std::wstring path;
        removal_result result;
        DWORD error;
    } expected[] = {
        {gone, removal_result::absent, ERROR_FILE_NOT_FOUND},
        {read_only, removal_result::removed, 0},
        {deep_file, removal_result::removed, 0},
    };
    for (std::size_t at = 0; at < 3; ++at) {
        SCOPED_TRACE(ks::narrow(expected[at].path, CP_UTF8));
        EXPECT_EQ(seen[at].path, expected[at].path);
        EXPECT_EQ(seen[at].result, expected[at].result);
        EXPECT_EQ(seen[at].error, expected[at].error);
    }
    for (std::size_t at = 3; at < seen.size(); ++at) {
        SCOPED_TRACE(ks::narrow(seen[at].path, CP_UTF8));
        EXPECT_EQ(seen[at].result, removal_result::removed);
        EXPECT_EQ(seen[at].error, 0u);
    }
    EXPECT_FALSE(path_exists(levels.front()));
}

} // namespace
