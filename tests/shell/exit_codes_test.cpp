#include "shell/exit_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ks::run_outcome;
using ks::startup_verdict;

struct exit_case {
    const char* name;
    run_outcome outcome;
    int silent_code;
};

class exit_code_test : public ::testing::TestWithParam<exit_case> {};

TEST_P(exit_code_test, silent_says_what_happened_interactive_stays_0)
{
    EXPECT_EQ(ks::exit_code_of(GetParam().outcome, true), GetParam().silent_code);
    EXPECT_EQ(ks::exit_code_of(GetParam().outcome, false), 0);
}

run_outcome completed()
{
    run_outcome o;
    o.log_found = true;
    o.log_read_whole = true;
    return o;
}

run_outcome with(run_outcome o, void (*change)(run_outcome&))
{
    change(o);
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    shell, exit_code_test,
    ::testing::Values(
        exit_case{"completed", completed(), 0},
        exit_case{"lock_busy", with(completed(), [](run_outcome& o) { o.startup = startup_verdict::lock_busy; }), 1618},
        exit_case{"not_administrator",
                  with(completed(), [](run_outcome& o) { o.startup = startup_verdict::not_administrator; }), 740},
        exit_case{"product_running",
                  with(completed(), [](run_outcome& o) { o.startup = startup_verdict::product_running; }), 170},
        exit_case{"entry_left", with(completed(), [](run_outcome& o) { o.entries_left = 1; }), 1603},
        exit_case{"held_files_marked", with(completed(), [](run_outcome& o) { o.entries_at_restart = 2; }), 3010},
        exit_case{"held_files_marked_and_one_left",
                  with(completed(),
                       [](run_outcome& o) {
                           o.entries_at_restart = 2;
                           o.entries_left = 1;
                       }),
                  1603},
        exit_case{"held_files_marked_and_hand_off_not_confirmed",
                  with(completed(),
                       [](run_outcome& o) {
                           o.entries_at_restart = 1;
                           o.hand_off_failed = true;
                       }),
                  1603},
        exit_case{"held_files_marked_without_log_file_deleted",
                  with(completed(),
                       [](run_outcome& o) {
                           o.entries_at_restart = 1;
                           o.log_file_left = true;
                       }),
                  1603},
        exit_case{"reader_stopped", with(completed(), [](run_outcome& o) { o.log_read_whole = false; }), 1603},
        exit_case{"action_failed", with(completed(), [](run_outcome& o) { o.action_failed = true; }), 1603},
        exit_case{"no_log", with(run_outcome{}, [](run_outcome&) {}), 1605},
        exit_case{"no_log_and_action_failed", with(run_outcome{}, [](run_outcome& o) { o.action_failed = true; }),
                  1603},
        exit_case{"hand_off_not_confirmed", with(completed(), [](run_outcome& o) { o.hand_off_failed = true; }), 1603},
        exit_case{"no_log_and_hand_off_not_confirmed",
                  with(run_outcome{}, [](run_outcome& o) { o.hand_off_failed = true; }), 1603},
        exit_case{"product_executable_not_started",
                  with(completed(), [](run_outcome& o) { o.unregistration_failed = true; }), 1603},
        exit_case{"unregistration_timed_out",
                  with(completed(), [](run_outcome& o) { o.unregistration_timed_out = true; }), 1603},
        exit_case{"no_log_and_unregistration_timed_out",
                  with(run_outcome{}, [](run_outcome& o) { o.unregistration_timed_out = true; }), 1603},
        exit_case{"log_file_left", with(completed(), [](run_outcome& o) { o.log_file_left = true; }), 1603},
        exit_case{"refusal_before_anything_else",
                  with(completed(),
                       [](run_outcome& o) {
                           o.startup = startup_verdict::product_running;
                           o.action_failed = true;
                       }),
                  170}),
    [](const ::testing::TestParamInfo<exit_case>& info) { return std::string(info.param.name); });

// A run where nobody can see a window ends with 1602 before anything is done, asked for silence or not.
TEST(exit_codes, no_visible_window_station_is_1602)
{
    run_outcome o;
    o.startup = startup_verdict::no_visible_window_station;
    EXPECT_EQ(ks::exit_code_of(o, false), 1602);
    EXPECT_EQ(ks::exit_code_of(o, true), 1602);
}

// Folders left because they are not empty stay out of the count; any other reason counts, as does any
// file or registration entry left.
TEST(exit_codes, what_counts_as_left)
{
    struct {
        bool folder;
        bool left;
        unsigned long error;
        bool counts;
    } const cases[] = {{true, true, ERROR_DIR_NOT_EMPTY, false},
                       {true, true, ERROR_ACCESS_DENIED, true},
                       {true, true, 4395, true},
                       {true, true, ERROR_BAD_PATHNAME, true},
                       {true, false, 0, false},
                       {false, true, ERROR_SHARING_VIOLATION, true},
                       {false, true, ERROR_DIR_NOT_EMPTY, true},
                       {false, false, ERROR_FILE_NOT_FOUND, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.folder) + " " + std::to_string(c.left) + " " + std::to_string(c.error));
        EXPECT_EQ(ks::counts_as_left(c.folder, c.left, c.error), c.counts);
    }
}

} // namespace
