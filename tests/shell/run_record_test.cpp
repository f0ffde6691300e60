/*
 * Drives ks::run_record against real files in a temporary folder and reads back the JSON lines it
 * leaves, one object to a line. Most tests read the file while the record is still open, so they
 * also show that a line does not wait for the record to close. Lines are parsed where only values
 * matter and compared as text where field order, escapes or the final newline matter. Two
 * parameterised suites build on the same fixture: one replaces the write call with a failing one,
 * the other puts links in the record's place.
 */
#include "shell/run_record.h"

#include "localisation/language.h"
#include "platform/unique_handle.h"
#include "shell/command_line.h"
#include "support/path_link.h"
#include "support/temp_folder.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using boost::property_tree::ptree;
using ks::test::read_file;

// The newline is dropped and a final one adds no empty line: "a\nb\n" and "a\nb" both give two
// lines. A test that cares whether the last line is complete has to look at the bytes themselves.
std::vector<std::string> lines_of(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Malformed JSON makes read_json throw, which fails the calling test. The tree keeps each value as
// text, so a number, a boolean and null can't be told from their quoted forms here.
ptree parsed(const std::string& line)
{
    ptree tree;
    std::istringstream in(line);
    boost::property_tree::read_json(in, tree);
    return tree;
}

class run_record_test : public ::testing::Test {
protected:
    // Declared before path_, whose initialiser uses it: members are initialised in the order of
    // declaration.
    ks::test::temp_folder folder_;
    std::wstring path_ = folder_ / L"record.jsonl";
};

TEST_F(run_record_test, every_line_is_in_the_file_as_soon_as_it_is_written)
{
    ks::run_record record(path_);
    ASSERT_TRUE(record.active());
    // The quotes enclose the whole switch, so the blank in the path does not split it; the record
    // is expected to hold C:\a b.jsonl without them.
    const ks::command_line_options options = ks::parse_command_line(L"u.exe /S /KeepPrivate \"/Log=C:\\a b.jsonl\"");
    ks::log_reading reading;
    reading.path = L"C:\\P\\Uninstall.ulog";
    reading.utf16 = true;
    reading.entries = 12;
    reading.reader_stop = ks::log_stop{7, ks::log_stop_rule::malformed_entry, L"x -- y"};
    record.start(options, ks::startup_verdict::passed, ks::lang_english, reading);
    // The record object is still alive and will write more, so this passes only if the first line
    // has already reached the file and the file can be opened for reading meanwhile.
    ASSERT_EQ(lines_of(read_file(path_)).size(), 1u);

    ks::unregistration_outcome unregistration;
    unregistration.command_line = L"\"C:\\P\\Tavrel.exe\" /UnregFileType /Background";
    unregistration.started = true;
    // As a signed 32-bit number this is -10, the form expected in the record below.
    unregistration.exit_code = 0xFFFFFFF6;
    record.unregistration(unregistration);
    record.log_file(L"C:\\P\\Uninstall.ulog", 0);
    const ks::log_entry file{1, 3, true, L"C:\\P\\private.ini"};
    // The last argument is true for all three entries, but only this one, whose action depends on
    // it, is expected to carry private_kept_by_choice.
    record.entry(10, file, ks::removal_result::kept, 0, true);
    // An entry without a path: the field is left out of the line, not written as an empty string.
    const ks::log_entry registration{5, 0, true, L""};
    record.entry(9, registration, ks::removal_result::left, 5, true);
    record.entry(8, ks::log_entry{1, 0, true, L"C:\\P\\held.dll"}, ks::removal_result::at_restart, 32, true);
    record.holders({{L"Sample \"Editor\"", 4242}, {L"Scanner", 7}});
    // An empty list still gives a line, with an empty array, so a search that found no holders
    // leaves a trace.
    record.holders({});
    record.hand_off(true, L"C:\\T\\ks-0a1b2.tmp", 1);
    record.end(1603, 1);

    const std::vector<std::string> lines = lines_of(read_file(path_));
    // One line for each call above: start, unregistration, log_file, three entries, two holders,
    // hand_off and end.
    ASSERT_EQ(lines.size(), 10u);
    const ptree start = parsed(lines[0]);
    EXPECT_EQ(start.get<std::string>("record"), "start");
    EXPECT_EQ(start.get<bool>("options.silent"), true);
    EXPECT_EQ(start.get<bool>("options.keep_private"), true);
    EXPECT_EQ(start.get<std::string>("options.log"), "C:\\a b.jsonl");
    EXPECT_EQ(start.get<std::string>("startup"), "passed");
    EXPECT_EQ(start.get<int>("language.number"), 1);
    EXPECT_EQ(start.get<std::string>("language.locale"), "en-US");
    EXPECT_EQ(start.get<bool>("uninstall_log.found"), true);
    EXPECT_EQ(start.get<std::string>("uninstall_log.path"), "C:\\P\\Uninstall.ulog");
    EXPECT_EQ(start.get<std::string>("uninstall_log.encoding"), "utf16");
    EXPECT_EQ(start.get<int>("uninstall_log.entries"), 12);
    EXPECT_EQ(start.get<int>("uninstall_log.reader_stop.line"), 7);
    EXPECT_EQ(start.get<std::string>("uninstall_log.reader_stop.rule"), "malformed_entry");
    EXPECT_EQ(start.get<std::string>("uninstall_log.reader_stop.text"), "x -- y");
    EXPECT_EQ(start.get<std::string>("version"), "2.04a");

    const ptree unregistered = parsed(lines[1]);
    EXPECT_EQ(unregistered.get<std::string>("record"), "unregistration");
    EXPECT_EQ(unregistered.get<std::string>("command_line"), "\"C:\\P\\Tavrel.exe\" /UnregFileType /Background");
    EXPECT_EQ(unregistered.get<int>("exit_code"), -10);

    // From here to hand_off the text is compared whole. This fixes the order of the fields, the
    // doubled backslashes, and numbers and booleans without quotes, none of which the parsed tree
    // would show.
    EXPECT_EQ(lines[2], "{\"record\":\"log_file\",\"path\":\"C:\\\\P\\\\Uninstall.ulog\",\"result\":\"removed\","
                        "\"error\":0}");
    EXPECT_EQ(lines[3], "{\"record\":\"entry\",\"index\":10,\"action\":\"keep_if_private_kept\",\"path\":"
                        "\"C:\\\\P\\\\private.ini\",\"result\":\"kept\",\"error\":0,\"private_kept_by_choice\":true}");
    EXPECT_EQ(lines[4], "{\"record\":\"entry\",\"index\":9,\"action\":\"delete_uninstall_subkey\",\"result\":\"left\","
                        "\"error\":5}");
    EXPECT_EQ(lines[5], "{\"record\":\"entry\",\"index\":8,\"action\":\"delete\",\"path\":\"C:\\\\P\\\\held.dll\","
                        "\"result\":\"at_restart\",\"error\":32}");
    EXPECT_EQ(lines[6], "{\"record\":\"holders\",\"holders\":[{\"name\":\"Sample \\\"Editor\\\"\",\"process_id\":4242},"
                        "{\"name\":\"Scanner\",\"process_id\":7}]}");
    EXPECT_EQ(lines[7], "{\"record\":\"holders\",\"holders\":[]}");
    EXPECT_EQ(lines[8], "{\"record\":\"hand_off\",\"confirmed\":true,\"helper\":\"C:\\\\T\\\\ks-0a1b2.tmp\","
                        "\"folder_levels\":1}");
    const ptree end = parsed(lines[9]);
    EXPECT_EQ(end.get<std::string>("record"), "end");
    EXPECT_EQ(end.get<int>("exit_code"), 1603);
    EXPECT_EQ(end.get<int>("entries_left"), 1);
}

// Tells apart two kinds of absence. A run refused at startup has language -1 and no reading, and
// both fields become null; a run that looked for the log and found none has an object with found
// set to false and no path.
TEST_F(run_record_test, refused_start_and_no_log)
{
    ks::run_record record(path_);
    record.start(ks::parse_command_line(L"u.exe /S"), ks::startup_verdict::lock_busy, -1, std::nullopt);
    ks::run_record second(folder_ / L"second.jsonl");
    second.start(ks::parse_command_line(L"u.exe /S"), ks::startup_verdict::passed, ks::lang_french, ks::log_reading{});
    const ptree refused = parsed(lines_of(read_file(path_)).at(0));
    EXPECT_EQ(refused.get<std::string>("startup"), "lock_busy");
    // Boost reads the JSON literal null as the text "null".
    EXPECT_EQ(refused.get<std::string>("language"), "null");
    EXPECT_EQ(refused.get<std::string>("uninstall_log"), "null");
    const ptree none = parsed(lines_of(read_file(folder_ / L"second.jsonl")).at(0));
    EXPECT_EQ(none.get<bool>("uninstall_log.found"), false);
    EXPECT_FALSE(none.get_child_optional("uninstall_log.path"));
    EXPECT_EQ(none.get<std::string>("language.locale"), "fr-FR");
}

// A product's executable that outlasted a silent run's bound: the line says so, with the bound, and has
// no exit code, which was never read.
TEST_F(run_record_test, unregistration_that_timed_out)
{
    ks::run_record record(path_);
    ks::unregistration_outcome unregistration;
    unregistration.command_line = L"\"C:\\P\\Tavrel.exe\" /unregister /Background";
    unregistration.started = true;
    unregistration.timed_out = true;
    // Kept in milliseconds but recorded in seconds: 120000 becomes 120.
    unregistration.bound_ms = 120000;
    record.unregistration(unregistration);
    EXPECT_EQ(read_file(path_),
              "{\"record\":\"unregistration\",\"command_line\":\"\\\"C:\\\\P\\\\Tavrel.exe\\\" "
              "/unregister /Background\",\"started\":true,\"timed_out\":true,\"bound_seconds\":120}\n");
}

// A path with a lone surrogate, which UTF-8 cannot carry, is written as its escape: every unit of the
// path the removal was asked for stays readable in the record. (The JSON grammar allows the escape;
// Boost's parser refuses to decode it, so the line is compared as text.)
TEST_F(run_record_test, lone_surrogate_in_a_path)
{
    ks::run_record record(path_);
    // The dot ends the hexadecimal escape. A digit or a letter from a to f in its place would be
    // taken as part of the number.
    const ks::log_entry file{1, 0, true, L"C:\\P\\a\xD800.txt"};
    record.entry(1, file, ks::removal_result::absent, ERROR_FILE_NOT_FOUND, false);
    EXPECT_EQ(read_file(path_),
              "{\"record\":\"entry\",\"index\":1,\"action\":\"delete\",\"path\":\"C:\\\\P\\\\a\\uD800.txt\","
              "\"result\":\"absent\",\"error\":2}\n");
}

// A record whose folder does not exist: nothing is written and nothing fails.
TEST_F(run_record_test, cannot_be_created)
{
    ks::run_record record(folder_ / L"missing\\record.jsonl");
    EXPECT_FALSE(record.active());
    // The Windows error macros are signed constants; DWORD{} gives both sides the same unsigned
    // type.
    EXPECT_EQ(record.open_error(), DWORD{ERROR_PATH_NOT_FOUND});
    // A record that failed to open still accepts the calls, so a caller need not ask active()
    // before each one.
    record.start(ks::parse_command_line(L"u.exe"), ks::startup_verdict::passed, ks::lang_english, ks::log_reading{});
    record.end(0, 0);
    // The missing folder must not be created on the way either.
    EXPECT_FALSE(ks::test::path_exists(folder_ / L"missing"));
}

// An earlier record is replaced whole.
TEST_F(run_record_test, replaces_an_earlier_record)
{
    ks::test::write_file(path_, "an earlier record, longer than the new one\n");
    ks::run_record record(path_);
    ASSERT_TRUE(record.active());
    record.end(0, 0);
    const std::vector<std::string> lines = lines_of(read_file(path_));
    // Appending to the earlier text would give two lines here.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(parsed(lines[0]).get<std::string>("record"), "end");
}

// A disk that takes the record's writes as a failing one would: each call takes at most `chunk` bytes,
// and from call `fails_from` on (every call after it too when `keeps_failing`) a call puts down
// `partial` bytes and fails with ERROR_DISK_FULL.
struct failing_disk_case {
    // Becomes part of the test's name, so it has to be unique in the suite and made of letters,
    // digits and underscores.
    const char* name;
    // Counted from 0, so 1 is the second call; -1 means that no call fails.
    int fails_from;
    bool keeps_failing;
    DWORD partial;
    DWORD chunk;
    std::vector<std::string> kinds; // the records the file holds, in order
    long long lines_before_stop;    // what the end line says, or -1 when it says nothing
};

class failing_disk_test : public run_record_test, public ::testing::WithParamInterface<failing_disk_case> {};

// With fails_from at 1, call 0 writes the start line whole and call 1 breaks the unregistration
// line. Its partial bytes must be cut off again, the entry is not written at all, and the end line
// is still tried. If that fails too, only the start line remains.
TEST_P(failing_disk_test, the_record_holds_whole_lines_only)
{
    const failing_disk_case& c = GetParam();
    int calls = 0;
    // Stands in for the write call but passes the bytes on to the real file, so a partial write
    // leaves real bytes that the record has to remove.
    ks::run_record record(path_, false, [&](HANDLE file, const char* data, DWORD size, DWORD& written) {
        const int call = calls++;
        // Without keeps_failing only the one call fails and later ones work again. The check for
        // fails_from >= 0 keeps -1 from matching every call.
        const bool fails = call == c.fails_from || (c.keeps_failing && c.fails_from >= 0 && call > c.fails_from);
        // The smaller value also covers the last piece of a line: with a chunk of 7, a line of 20
        // bytes goes out as 7, 7 and 6.
        const DWORD take = fails ? std::min(c.partial, size) : std::min(c.chunk, size);
        if (!::WriteFile(file, data, take, &written, nullptr)) {
            return false;
        }
        // The partial write itself succeeded, so the error code has to be set by hand, right
        // before returning, for the record to pick up.
        if (fails) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        return true;
    });
    ASSERT_TRUE(record.active());
    record.start(ks::parse_command_line(L"u.exe /S"), ks::startup_verdict::passed, ks::lang_english, ks::log_reading{});
    ks::unregistration_outcome unregistration;
    unregistration.command_line = L"\"C:\\P\\Tavrel.exe\" /UnregFileType /Background";
    unregistration.started = true;
    record.unregistration(unregistration);
    record.entry(1, ks::log_entry{1, 0, true, L"C:\\P\\a.txt"}, ks::removal_result::removed, 0, false);
    record.end(0, 0);

    const std::string bytes = read_file(path_);
    // An empty file is allowed, and tested first because back() needs at least one character. This
    // check finds a broken last line that lines_of would return like any other.
    ASSERT_TRUE(bytes.empty() || bytes.back() == '\n') << bytes;
    const std::vector<std::string> lines = lines_of(bytes);
    std::vector<std::string> kinds;
    for (const std::string& line : lines) {
        kinds.push_back(parsed(line).get<std::string>("record"));
    }
    EXPECT_EQ(kinds, c.kinds);
    if (c.lines_before_stop >= 0) {
        const ptree end = parsed(lines.back());
        // Counts the whole lines written before the failure: 1 when only the start line got
        // through.
        EXPECT_EQ(end.get<long long>("record_stopped.lines"), c.lines_before_stop);
        EXPECT_EQ(end.get<DWORD>("record_stopped.error"), DWORD{ERROR_DISK_FULL});
    } else if (!lines.empty()) {
        // When no write failed, the end line must not claim that the record stopped.
        EXPECT_FALSE(parsed(lines.back()).get_child_optional("record_stopped"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    shell, failing_disk_test,
    ::testing::Values(
        // Short writes that succeed: the rest of each line follows.
        failing_disk_case{"short_writes", -1, false, 0, 7, {"start", "unregistration", "entry", "end"}, -1},
        // The second line fails part-way: its start is cut off, no line but the end line follows, and
        // the end line says so.
        failing_disk_case{"fails_part_way", 1, false, 10, MAXDWORD, {"start", "end"}, 1},
        failing_disk_case{"fails_before_a_byte", 1, false, 0, MAXDWORD, {"start", "end"}, 1},
        // The disk stays full: the end line fails as well and is cut off too.
        failing_disk_case{"stays_full", 1, true, 10, MAXDWORD, {"start"}, -1}),
    [](const ::testing::TestParamInfo<failing_disk_case>& info) { return std::string(info.param.name); });

// In folder_link_to_nothing the link does lead to an existing folder; what is missing is the
// record file inside it. That case shows whether a file gets created through the link.
enum class planted { file_link, folder_link_to_a_file, folder_link_to_nothing, hard_link };

struct planted_case {
    const char* name;
    planted how;
    DWORD error;
};

class planted_record_test : public run_record_test, public ::testing::WithParamInterface<planted_case> {};

// What a program of the user can put in the record's place, or on its way, before an elevated run
// starts: the run writes no record, and what lies behind stays exactly as it was.
TEST_P(planted_record_test, leaves_what_is_behind_unchanged)
{
    const planted_case& c = GetParam();
    // Kept in the same temporary folder as the record, since a hard link can't cross volumes.
    const std::wstring victims = folder_ / L"victims";
    ks::test::make_folders(victims);
    const std::wstring victim = victims + L"\\record.jsonl";
    const std::string victim_bytes = "a file of the machine\r\n";
    if (c.how != planted::folder_link_to_nothing) {
        ks::test::write_file(victim, victim_bytes);
    }
    std::unique_ptr<ks::test::path_link> link;
    // The path given to the record. It stays path_ when that name itself is the link and changes
    // when a folder on the way is.
    std::wstring asked = path_;
    switch (c.how) {
    case planted::file_link:
        link = std::make_unique<ks::test::path_link>(path_, victim);
        break;
    case planted::folder_link_to_a_file:
    case planted::folder_link_to_nothing:
        link = std::make_unique<ks::test::path_link>(folder_ / L"logs", victims);
        asked = folder_ / L"logs\\record.jsonl";
        break;
    case planted::hard_link:
        ASSERT_TRUE(::CreateHardLinkW(path_.c_str(), victim.c_str(), nullptr));
        break;
    }
    // A hard link has no path_link object and was checked when it was made, so an empty pointer is
    // fine here.
    ASSERT_TRUE(!link || link->made());
    // The folder behind keeps its time of last change only when nothing was created in it, not even a
    // file taken away again at once.
    const FILETIME long_ago{0x12345678, 0x01C00000};
    {
        // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS, and setting its times needs only the
        // right to write attributes. This comes after the victim file is written, as creating that
        // file changes the folder's time. The block closes the handle before any record is opened.
        const ks::unique_file folder{::CreateFileW(victims.c_str(), FILE_WRITE_ATTRIBUTES,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
        ASSERT_TRUE(folder && ::SetFileTime(folder.get(), nullptr, nullptr, &long_ago)) << ::GetLastError();
    }

    // Both passes meet the same planted link and expect the same refusal, so the first must not
    // remove or replace it: the second would then find a free path and open a record.
    for (const bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        ks::run_record record(asked, elevated);
        EXPECT_FALSE(record.active());
        EXPECT_EQ(record.open_error(), c.error);
        // The calls are made although the record is inactive, so that the checks below cover them
        // as well as the opening.
        record.start(ks::parse_command_line(L"u.exe /S"), ks::startup_verdict::passed, ks::lang_english,
                     ks::log_reading{});
        record.end(0, 0);
    }
    WIN32_FILE_ATTRIBUTE_DATA behind{};
    ASSERT_TRUE(::GetFileAttributesExW(victims.c_str(), GetFileExInfoStandard, &behind));
    EXPECT_EQ(long_ago.dwLowDateTime, behind.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(long_ago.dwHighDateTime, behind.ftLastWriteTime.dwHighDateTime);
    // No file may have appeared behind the link; in the other cases the existing one must keep its
    // bytes.
    if (c.how == planted::folder_link_to_nothing) {
        EXPECT_FALSE(ks::test::path_exists(victim));
    } else {
        EXPECT_EQ(read_file(victim), victim_bytes);
    }
    link.reset();
    // Made without path_link, so it is removed by hand. Deleting one name of a hard-linked file
    // leaves the other name and its contents.
    if (c.how == planted::hard_link) {
        ::DeleteFileW(path_.c_str());
    }
}

// The three cases with a link on the path share one error. The hard link is an ordinary file to
// open and is refused for having more than one name.
INSTANTIATE_TEST_SUITE_P(
    shell, planted_record_test,
    ::testing::Values(planted_case{"file_link", planted::file_link, 4395},
                      planted_case{"folder_link_to_a_file", planted::folder_link_to_a_file, 4395},
                      planted_case{"folder_link_to_nothing", planted::folder_link_to_nothing, 4395},
                      planted_case{"hard_link", planted::hard_link, ERROR_TOO_MANY_LINKS}),
    [](const ::testing::TestParamInfo<planted_case>& info) { return std::string(info.param.name); });

} // namespace
