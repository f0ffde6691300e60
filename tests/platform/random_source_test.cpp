/*
 * Draws integers and temporary file names from one seeded generator that random_int and
 * unique_temp_path share. After seeding, a test can run its own std::mt19937 alongside and tell
 * which names were drawn and how many. The tests that draw names point TMP at a folder of their
 * own first, and set the seed right before the call it matters for, because earlier draws move the
 * generator on.
 */
#include "platform/random_source.h"

#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <vector>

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
    // Both ends count, so -3 to 12 holds 16 values; over 2000 even draws the chance of missing one
    // is negligible.
    EXPECT_EQ(16u, seen.size());
    EXPECT_EQ(7, random_int(7, 7));
}

TEST(random_source_test, same_seed_gives_the_same_names)
{
    test::temp_folder folder;
    const test::scoped_environment tmp(L"TMP", folder.path());
    seed_random_source(42);
    const std::wstring first = unique_temp_path(L"ks-%%%%%.tmp");
    // The first name moved the generator on, so the seed is set again. The second call can match
    // only if the first left no file under that name.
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

// The names a generator started from seed draws for the model "ks-%%%%%.tmp", in order.
std::vector<std::wstring> predicted_names(std::uint32_t seed, int count)
{
    // One draw over 0 to 15 for each %, from left to right, as the tests expect of
    // unique_temp_path.
    std::mt19937 generator(seed);
    std::vector<std::wstring> names;
    for (int name = 0; name < count; ++name) {
        std::wstring text = L"ks-";
        for (int digit = 0; digit < 5; ++digit) {
            text += L"0123456789abcdef"[std::uniform_int_distribution<int>(0, 15)(generator)];
        }
        names.push_back(text + L".tmp");
    }
    return names;
}

TEST(random_source_test, taken_names_end_the_draws_after_the_limit)
{
    test::temp_folder folder;
    const test::scoped_environment tmp(L"TMP", folder.path());
    constexpr std::uint32_t seed = 7;
    const std::vector<std::wstring> names = predicted_names(seed, 4);
    // With the first three names taken, a limit of 3 runs out and gives an empty path, while a
    // limit of 4 reaches names[3].
    for (int taken = 0; taken < 3; ++taken) {
        test::write_file(folder / names[taken], "taken");
    }
    seed_random_source(seed);
    EXPECT_TRUE(unique_temp_path(L"ks-%%%%%.tmp", 3).empty());
    seed_random_source(seed);
    EXPECT_TRUE(unique_temp_path(L"ks-%%%%%.tmp", 4) == folder / names[3]);
}

// Any other answer than "missing", "exists", "access denied" or "in use" would come back for every name:
// the first such answer ends the draws, so exactly one name's digits were drawn.
TEST(random_source_test, a_name_that_cannot_be_looked_at_ends_the_draws_at_once)
{
    test::temp_folder folder;
    const test::scoped_environment tmp(L"TMP", folder.path());
    constexpr std::uint32_t seed = 11;
    seed_random_source(seed);
    // Windows allows no bar in a file name, so the lookup fails in a way that other digits would
    // not cure.
    EXPECT_TRUE(unique_temp_path(L"ks-%%%%%|.tmp").empty());
    std::mt19937 expected(seed);
    for (int digit = 0; digit < 5; ++digit) {
        std::uniform_int_distribution<int>(0, 15)(expected);
    }
    EXPECT_EQ(std::uniform_int_distribution<int>(0, 15)(expected), random_int(0, 15));
}

TEST(random_source_test, a_path_past_259_units_is_not_drawn)
{
    test::temp_folder folder;
    const std::wstring model = L"ks-%%%%%.tmp";
    for (const std::size_t length : {std::size_t{MAX_PATH - 1}, std::size_t{MAX_PATH}}) {
        SCOPED_TRACE(length);
        // The temporary folder with its separator, then the name: length units in all.
        std::wstring temp = folder.path() + L"\\";
        // With a 40-unit folder and length 259 this adds 259 - 12 - 41 - 1 = 205 units; the last 1
        // is the separator before the 12-unit name.
        temp.append(length - model.size() - temp.size() - 1, L'd');
        test::make_folders(temp);
        const test::scoped_environment tmp(L"TMP", temp);
        const std::wstring path = unique_temp_path(model);
        if (length <= MAX_PATH - 1) {
            EXPECT_EQ(length, path.size());
        } else {
            EXPECT_TRUE(path.empty()) << path.size();
        }
    }
}

} // namespace
} // namespace ks
