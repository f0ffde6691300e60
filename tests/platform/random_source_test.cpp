#include "platform/random_source.h"

#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>

namespace ks {
namespace {

TEST(random_source_test, min_above_max_is_a_logic_error)
{
    try {
        random_int(5, 4);
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ("invalid min and max arguments", error.what());
    }
}

TEST(random_source_test, draws_cover_the_whole_range_and_nothing_else)
{
    std::set<int> seen;
    for (int draw = 0; draw < 2000; ++draw) {
        const int value = random_int(-3, 12);
        ASSERT_GE(value, -3);
        ASSERT_LE(value, 12);
        seen.insert(value);
    }
    EXPECT_EQ(16u, seen.size());
    EXPECT_EQ(7, random_int(7, 7));
}

TEST(random_source_test, same_seed_gives_the_same_names)
{
    test::temp_folder folder;
    const test::scoped_environment tmp(L"TMP", folder.path());
    seed_random_source(42);
    const std::wstring first = unique_temp_path(L"ks-%%%%%.tmp");
    seed_random_source(42);
    EXPECT_TRUE(first == unique_temp_path(L"ks-%%%%%.tmp"));
    const std::wstring name = first.substr(folder.path().size() + 1);
    EXPECT_TRUE(first.substr(0, folder.path().size() + 1) == folder.path() + L"\\");
    EXPECT_TRUE(std::regex_match(std::string(name.begin(), name.end()), std::regex("ks-[0-9a-f]{5}\\.tmp")));
}

TEST(random_source_test, missing_temporary_folder_is_a_filesystem_error)
{
    test::temp_folder folder;
    const std::wstring cases[] = {folder / L"missing", folder / L"a-file"};
    test::write_file(folder / L"a-file", "x");
    for (const std::wstring& temp : cases) {
        SCOPED_TRACE(std::string(temp.begin(), temp.end()));
        const test::scoped_environment tmp(L"TMP", temp);
        EXPECT_THROW(unique_temp_path(L"ks-%%%%%.tmp"), std::filesystem::filesystem_error);
    }
}

} // namespace
} // namespace ks
