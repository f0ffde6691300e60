#include "self_removal_fixture.h"

#include "platform/bzip2_unpack.h"
#include "platform/random_source.h"
#include "localisation/resource_stream.h"
#include "self_removal/self_removal.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <regex>
#include <string>

namespace ks::test {
namespace {

using hand_off_test = self_removal_fixture;

std::string built_helper_bytes()
{
    return read_file(build_root() + L"\\removal_helper.exe");
}

bool event_exists()
{
    unique_handle event(::OpenEventW(SYNCHRONIZE, FALSE, hand_off_event_name));
    return static_cast<bool>(event);
}

bool mapping_exists(int number)
{
    const std::wstring name = hand_off_mapping_base_name + std::to_wstring(number);
    unique_handle mapping(::OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
    return static_cast<bool>(mapping);
}

TEST_F(hand_off_test, embedded_helper_is_a_bzip2_stream_of_the_built_helper)
{
    HRSRC found = ::FindResourceExW(nullptr, MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(131),
                                    MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
    ASSERT_NE(nullptr, found);
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    ASSERT_GT(packed.rdbuf()->size(), 4u);
    EXPECT_EQ("BZh9", std::string(packed.rdbuf()->data(), 4));
    const memstream unpacked = bzip2_unpack(packed.rdbuf()->data(), packed.rdbuf()->size());
    const std::string bytes(unpacked.rdbuf()->data(), unpacked.rdbuf()->size());
    EXPECT_EQ(built_helper_bytes(), bytes);
}

TEST_F(hand_off_test, unpacked_helper_is_a_new_file_that_nobody_else_may_change_while_held)
{
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    unpacked_helper helper = unpack_removal_helper(packed.rdbuf()->data(), packed.rdbuf()->size());
    ASSERT_TRUE(helper.guard);
    const std::wstring folder = tmp() + L"\\";
    ASSERT_EQ(folder, helper.path.substr(0, folder.size()));
    const std::wstring name = helper.path.substr(folder.size());
    EXPECT_TRUE(std::regex_match(std::string(name.begin(), name.end()), std::regex("ks-[0-9a-f]{5}\\.tmp")));
    EXPECT_EQ(built_helper_bytes(), read_file(helper.path));

    {
        unique_file writer(::CreateFileW(helper.path.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         0, nullptr));
        EXPECT_FALSE(writer);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), ::GetLastError());
    }
    EXPECT_FALSE(::DeleteFileW(helper.path.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), ::GetLastError());
    helper.guard.reset();
    EXPECT_TRUE(::DeleteFileW(helper.path.c_str()));
}

std::wstring draw_name(std::mt19937& generator)
{
    std::wstring name = L"ks-";
    for (int digit = 0; digit < 5; ++digit) {
        name += L"0123456789abcdef"[std::uniform_int_distribution<int>(0, 15)(generator)];
    }
    return name + L".tmp";
}

TEST_F(hand_off_test, existing_name_is_never_overwritten)
{
    constexpr std::uint32_t seed = 20261216;
    std::mt19937 expected(seed);
    const std::wstring taken = tmp() + L"\\" + draw_name(expected);
    const std::wstring next = tmp() + L"\\" + draw_name(expected);
    ASSERT_NE(taken, next);
    write_file(taken, "someone else's file");

    seed_random_source(seed);
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    const unpacked_helper helper = unpack_removal_helper(packed.rdbuf()->data(), packed.rdbuf()->size());
    EXPECT_TRUE(helper.path == next);
    EXPECT_EQ("someone else's file", read_file(taken));
    EXPECT_EQ(built_helper_bytes(), read_file(next));
}

TEST_F(hand_off_test, bad_helper_data_leaves_no_file_mapping_or_event)
{
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    std::string damaged(packed.rdbuf()->data(), packed.rdbuf()->size());
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
    const std::string truncated = damaged.substr(0, damaged.size() / 3);
    const imemstream missing = load_resource_stream(removal_helper_resource_type, 999);
    ASSERT_EQ(0u, missing.rdbuf()->size());

    const struct {
        const char* name;
        const char* data;
        std::size_t size;
    } cases[] = {
        {"damaged", damaged.data(), damaged.size()},
        {"truncated", truncated.data(), truncated.size()},
        {"missing", missing.rdbuf()->data(), missing.rdbuf()->size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(launch_self_removal(c.data, c.size, 2));
        EXPECT_TRUE(temp_files().empty());
        // The helper closes its event handle just after setting it.
        EXPECT_TRUE(wait_until([] { return !event_exists(); }, 5000));
        EXPECT_FALSE(mapping_exists(0));
    }
}

TEST(hand_off_block_test, path_is_cut_to_259_units_and_zero_filled)
{
    const struct {
        std::size_t length;
        int levels;
    } cases[] = {{10, -1}, {259, 0}, {260, 2}, {300, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::wstring path = L"C:\\";
        for (std::size_t at = path.size(); at < c.length; ++at) {
            path += static_cast<wchar_t>(L'a' + at % 26);
        }
        const hand_off_block block = make_hand_off_block(LongToHandle(0x1234), path, c.levels);
        EXPECT_EQ(0x1234, block.uninstaller_process);
        EXPECT_EQ(c.levels, block.folder_levels);
        const std::size_t kept = std::min<std::size_t>(c.length, 259);
        EXPECT_TRUE(std::wstring(block.uninstaller_path, kept) == path.substr(0, kept));
        for (std::size_t at = kept; at < 260; ++at) {
            ASSERT_EQ(L'\0', block.uninstaller_path[at]) << at;
        }
    }
}

TEST_F(hand_off_test, helper_that_dies_before_confirming_ends_the_wait_with_false)
{
    const std::wstring probe = tmp() + L"\\probe.exe";
    copy_program(test_program_folder() + L"\\probe_helper.exe", probe);
    const scoped_environment report(L"KS_PROBE_REPORT", root_ / L"report");
    const scoped_environment mode(L"KS_PROBE_MODE", L"die");

    const ULONGLONG started = ::GetTickCount64();
    EXPECT_FALSE(start_removal_helper(probe, {}, 0));
    EXPECT_LT(::GetTickCount64() - started, 10000u);
    EXPECT_TRUE(wait_until([] { return !event_exists(); }, 5000));
    EXPECT_FALSE(mapping_exists(0));
    // It did get the block: the wait ended because it died, not because it never started.
    EXPECT_EQ(528u, read_file(root_ / L"report.block").size());
}

TEST_F(hand_off_test, helper_that_cannot_start_gives_false_at_once_and_leaves_nothing)
{
    const std::wstring not_a_program = tmp() + L"\\ks-bad00.tmp";
    write_file(not_a_program, "not a program");
    const ULONGLONG started = ::GetTickCount64();
    EXPECT_FALSE(start_removal_helper(not_a_program, {}, 1));
    EXPECT_LT(::GetTickCount64() - started, 5000u);
    EXPECT_FALSE(event_exists());
    EXPECT_FALSE(mapping_exists(0));
}

TEST_F(hand_off_test, confirmed_hand_off_passes_the_count_unchanged)
{
    const std::wstring probe = tmp() + L"\\probe.exe";
    copy_program(test_program_folder() + L"\\probe_helper.exe", probe);
    const std::wstring report = root_ / L"report";
    const scoped_environment report_variable(L"KS_PROBE_REPORT", report);
    for (const int levels : {-1, 0, 7}) {
        SCOPED_TRACE(levels);
        ASSERT_TRUE(start_removal_helper(probe, {}, levels));
        const std::string bytes = read_file(report + L".block");
        ASSERT_EQ(sizeof(hand_off_block), bytes.size());
        hand_off_block block;
        std::memcpy(&block, bytes.data(), sizeof(block));
        EXPECT_EQ(levels, block.folder_levels);
        EXPECT_TRUE(std::wstring(block.uninstaller_path) == test_program_folder() + L"\\self_removal_tests.exe");
        // The helper closes its event handle just after setting it.
        EXPECT_TRUE(wait_until([] { return !event_exists(); }, 5000));
        EXPECT_FALSE(mapping_exists(0));
    }
}

} // namespace
} // namespace ks::test
