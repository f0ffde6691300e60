/*
 * Tests the log check in two ways: by calling it on logs built in memory and saved to a temporary
 * folder, and by running the built ulog.exe and reading its exit code and output. Logs are written
 * as wide text and encoded to 8-bit or UTF-16, so one sample can serve both forms. Two tests
 * replace the read function with a scripted one, to fail a read part-way or to hand out bytes
 * other than the file's. Across the tests exit code 0 means nothing to report, 1 means warnings
 * only, and 2 means that reading stopped or the command failed.
 */
#include "ulog/log_check.h"

#include "localisation/language.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "product/product_identity.h"
#include "support/scoped_application_code.h"
#include "support/started_program.h"
#include "support/temp_folder.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ks::log_encoding;
using ks::test::temp_folder;

// Turns sample text into the bytes of a log file: code page 1252 without a mark, or the FF FE mark
// followed by the UTF-16 units as they lie in memory. No terminating zero is added.
std::string encode(const std::wstring& text, log_encoding e)
{
    if (e == log_encoding::ansi) {
        return ks::narrow(text, 1252);
    }
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

const std::wstring header = L"//Uninstall Log File v1\r\n//\r\n//Install Brenlo\r\n//Install Path : C:\\P\\App\r\n"
                            L"//Shortcut Path : C:\\Menu\\Brenlo\r\n";

struct process_result {
    DWORD exit_code = 0;
    std::string out;
};

// Runs the built ulog.exe with its output in a file; bounded to 30 s.
process_result run_ulog(const temp_folder& folder, const std::wstring& arguments)
{
    const std::wstring exe = ks::test::test_program_folder() + L"\\..\\..\\ulog.exe";
    // Numbers the output files over the whole test run, so that several runs within one test
    // folder do not overwrite each other's output.
    static int runs = 0;
    const std::wstring out_path = folder / (L"ulog" + std::to_wstring(++runs) + L".out");
    // The handle must be inheritable, or the child could not use it as its output.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    ks::unique_file out(::CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(out);
    ks::test::program_start how(ks::test::quoted(exe) + L" " + arguments);
    how.output = out.get();
    const ks::test::started_program program(how);
    process_result result;
    if (!program) {
        ADD_FAILURE() << "cannot start ulog.exe, error " << program.start_error();
        // The failure is already recorded here, so the exit code of 0 in this result cannot make a
        // test pass by itself.
        return result;
    }
    // The child has inherited its own handle by now. Closing this one means that no handle for
    // writing is left open once the child has ended and the file is read.
    out.reset();
    const std::optional<DWORD> code = program.wait_for_exit(30000);
    EXPECT_TRUE(code) << "ulog.exe did not end";
    // A run that did not end in time also gives 0, but the expectation above has failed by then.
    result.exit_code = code.value_or(0);
    result.out = ks::test::read_file(out_path);
    return result;
}

// Gives each test a folder of its own and keeps the uninstaller's application code set for as long
// as the test object lives. Its check function saves the given bytes as a new log and checks that
// file through the public entry point.
class ulog_test : public ::testing::Test {
protected:
    void SetUp() override { ks::current_language(); }

    ks::test::scoped_application_code application_code{ks::uninstaller_application_code};

    ks::log_check_report check(const std::string& bytes)
    {
        // The counter gives each call a new name (log0.ulog, log1.ulog and so on), so one test can
        // check many logs in the same folder.
        const std::wstring path = folder / (L"log" + std::to_wstring(files++) + L".ulog");
        ks::test::write_file(path, bytes);
        return ks::check_log(path);
    }

    temp_folder folder;
    int files = 0;
};

// Collapses repeated warnings and drops their order, for tests that care only which kinds occur.
// Where number, order and wording matter, warning_messages is used instead.
std::set<std::string> warning_kinds(const ks::log_check_report& report)
{
    std::set<std::string> kinds;
    for (const ks::log_warning& w : report.warnings) {
        kinds.insert(w.kind);
    }
    return kinds;
}

std::vector<std::wstring> warning_messages(const ks::log_check_report& report)
{
    std::vector<std::wstring> messages;
    for (const ks::log_warning& w : report.warnings) {
        messages.push_back(w.message);
    }
    return messages;
}

// Each row is one log with the result expected of it, and runs in both encodings. The order of the
// outcomes is part of what is tested: a stop gives exit code 2 even when warnings were found
// before it, as the last row shows, and the entries read before a stop still count.
TEST_F(ulog_test, reports_table)
{
    struct row {
        const char* name;
        std::wstring text;
        int exit_code;
        std::set<std::string> warnings;
        const char* stop_rule; // nullptr: read to the end
        int stop_line;
        int lines_lost;
        // Entries accepted before the stop, or all of them when the log is read to its end.
        std::size_t entries;
    };
    // A three-digit entry code starts with the type and ends with the sub-kind: 100 is a plain
    // file, 102 a kept file and 303 a private one. In the "long path" row the path has 9 + 260 =
    // 269 characters, which is worth a warning but still fits the line limit in both encodings.
    const row rows[] = {
        {"clean",
         header + L"1:000:1 -- C:\\P\\App\r\n2:100:1 -- C:\\P\\App\\a.dll\r\n3:500:1 --\r\n"
                  L"4:100:1 -- C:\\Menu\\Brenlo\\Brenlo.lnk\r\n",
         0,
         {},
         nullptr,
         0,
         0,
         4},
        {"file before its folder",
         header + L"1:100:1 -- C:\\P\\App\\a.dll\r\n2:000:1 -- C:\\P\\App\r\n",
         1,
         {"file_before_folder"},
         nullptr,
         0,
         0,
         2},
        {"two registrations", header + L"1:500:1 --\r\n2:500:1 --\r\n", 1, {"several_registrations"}, nullptr, 0, 0, 2},
        {"long path",
         header + L"1:100:1 -- C:\\P\\App\\" + std::wstring(260, L'x') + L"\r\n",
         1,
         {"long_path"},
         nullptr,
         0,
         0,
         1},
        {"duplicate",
         header + L"1:100:1 -- C:\\P\\App\\a.dll\r\n2:100:0 -- c:\\p\\app\\A.DLL\r\n",
         1,
         {"duplicate"},
         nullptr,
         0,
         0,
         2},
        {"kept file in a listed folder",
         header + L"1:000:1 -- C:\\P\\App\r\n2:102:1 -- C:\\P\\App\\keep.ini\r\n",
         1,
         {"kept_in_folder"},
         nullptr,
         0,
         0,
         2},
        {"private file in a listed folder",
         header + L"1:000:1 -- C:\\P\\App\r\n2:303:1 -- C:\\P\\App\\me.ini\r\n",
         1,
         {"kept_in_folder"},
         nullptr,
         0,
         0,
         2},
        {"relative path", header + L"1:100:1 -- App\\a.dll\r\n", 1, {"not_one_place"}, nullptr, 0, 0, 1},
        {"drive-relative path", header + L"1:100:1 -- C:a.dll\r\n", 1, {"not_one_place"}, nullptr, 0, 0, 1},
        {"path rooted without a drive", header + L"1:000:1 -- \\P\\App\r\n", 1, {"not_one_place"}, nullptr, 0, 0, 1},
        {"device form", header + L"1:100:1 -- \\\\.\\C:\\P\\App\\a.dll\r\n", 1, {"not_one_place"}, nullptr, 0, 0, 1},
        {"raw form", header + L"1:100:1 -- \\\\?\\C:\\P\\App\\a.dll\r\n", 1, {"not_one_place"}, nullptr, 0, 0, 1},
        {"a dot inside the install folder",
         header + L"1:100:1 -- C:\\P\\App\\.\\a.dll\r\n",
         1,
         {"not_one_place"},
         nullptr,
         0,
         0,
         1},
        {"climbing out of the install folder",
         header + L"1:100:1 -- C:\\P\\App\\..\\..\\Users\\me\\Documents\\thesis.docx\r\n",
         1,
         {"not_one_place", "outside_folders"},
         nullptr,
         0,
         0,
         1},
        {"a file entry without a path", header + L"1:100:1 --\r\n", 1, {"not_one_place"}, nullptr, 0, 0, 1},
        {"outside the folders",
         header + L"1:100:1 -- C:\\Windows\\a.dll\r\n",
         1,
         {"outside_folders"},
         nullptr,
         0,
         0,
         1},
        {"the user's kept and private files may live outside",
         header + L"1:102:1 -- C:\\ProgramData\\Kestrin\\licence.key\r\n2:303:1 -- C:\\Users\\me\\settings.ini\r\n",
         0,
         {},
         nullptr,
         0,
         0,
         2},
        {"no folders in the header: nothing is outside",
         L"//Uninstall Log File v1\r\n1:100:1 -- D:\\a.dll\r\n",
         0,
         {},
         nullptr,
         0,
         0,
         1},
        {"bad version",
         L"//Uninstall Log File v2\r\n1:100:1 -- C:\\P\\a\r\n2:100:1 -- C:\\P\\b\r\n",
         2,
         {},
         "bad_version_line",
         1,
         2,
         0},
        {"no version line", L"1:100:1 -- C:\\P\\a\r\n", 2, {}, "no_version_line", 1, 0, 0},
        {"title keyword",
         L"//Uninstall Log File v1\r\n//\r\n//Title\r\n1:100:1 -- C:\\P\\a\r\n",
         2,
         {},
         "missing_title_keyword",
         3,
         1,
         0},
        {"install path keyword",
         L"//Uninstall Log File v1\r\n//\r\n//Install X\r\n//Path C:\\P\r\n",
         2,
         {},
         "missing_install_path_keyword",
         4,
         0,
         0},
        {"shortcut path keyword",
         L"//Uninstall Log File v1\r\n//\r\n//Install X\r\n//Install Path : C:\\P\r\n//Shortcut C:\\M\r\n"
         L"1:100:1 -- C:\\P\\a\r\n",
         2,
         {},
         "missing_shortcut_path_keyword",
         5,
         1,
         0},
        {"blank line",
         header + L"1:100:1 -- C:\\P\\App\\a\r\n\r\n2:100:1 -- C:\\P\\App\\b\r\n3:100:1 -- C:\\P\\App\\c",
         2,
         {},
         "blank_line",
         7,
         2,
         1},
        {"malformed entry",
         header + L"1:100:1 -- C:\\P\\App\\a\r\n2:100:1--C:\\P\\App\\b\r\n",
         2,
         {},
         "malformed_entry",
         7,
         0,
         1},
        {"line too long",
         header + L"1:100:1 -- C:\\P\\App\\" + std::wstring(1100, L'x') + L"\r\n2:500:1 --\r\n",
         2,
         {},
         "line_too_long",
         6,
         1,
         0},
        {"warnings and a stop",
         header + L"1:500:1 --\r\n2:500:1 --\r\nbad\r\n",
         2,
         {"several_registrations"},
         "malformed_entry",
         8,
         0,
         2},
    };
    for (const log_encoding e : {log_encoding::ansi, log_encoding::utf16}) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (e == log_encoding::ansi ? ", 8-bit" : ", UTF-16"));
            if (e == log_encoding::utf16 && std::string(r.name) == "line too long") {
                continue; // the UTF-16 limit differs; the row below covers it
            }
            const ks::log_check_report report = check(encode(r.text, e));
            EXPECT_EQ(report.encoding, e);
            EXPECT_EQ(report.exit_code(), r.exit_code);
            EXPECT_EQ(warning_kinds(report), r.warnings);
            EXPECT_EQ(report.entries.size(), r.entries);
            if (r.stop_rule == nullptr) {
                EXPECT_FALSE(report.stop.has_value());
            } else {
                // An assertion rather than an expectation, because the lines below dereference the
                // stop.
                ASSERT_TRUE(report.stop.has_value());
                EXPECT_STREQ(ks::log_stop_rule_id(report.stop->rule), r.stop_rule);
                EXPECT_EQ(report.stop->line_number, r.stop_line);
                EXPECT_EQ(report.lines_after_stop, r.lines_lost);
            }
        }
    }
    // The same shape of line as in the skipped row, but shorter: 11 characters of entry prefix, 9
    // of folder and 500 of name make 520, already too many for a UTF-16 log.
    const ks::log_check_report utf16_long =
        check(encode(header + L"1:100:1 -- C:\\P\\App\\" + std::wstring(500, L'x') + L"\r\n", log_encoding::utf16));
    ASSERT_TRUE(utf16_long.stop.has_value());
    EXPECT_EQ(utf16_long.stop->rule, ks::log_stop_rule::line_too_long);
    EXPECT_EQ(utf16_long.exit_code(), 2);
}

// Runs the real program on one log in both output forms. The log has a file listed before its
// folder, which gives a warning, and a third entry without its "--", which stops the reading, so
// warnings, entries and a stop all have to appear in one report.
TEST_F(ulog_test, the_program_reports_in_text_and_json)
{
    const std::wstring path = folder / L"Uninstall.ulog";
    ks::test::write_file(path, encode(header + L"1:100:1 -- C:\\P\\App\\Donn\u00E9es.dll\r\n2:000:1 -- C:\\P\\App\r\n"
                                               L"3:100:1 C:\\P\\App\\lost\r\n4:500:1 --\r\n",
                                      log_encoding::utf16));
    const process_result text = run_ulog(folder, L"check \"" + path + L"\"");
    EXPECT_EQ(text.exit_code, 2u);
    EXPECT_NE(text.out.find("UTF-16 log"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("reading stops at line 8"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("lines after it, not read: 1"), std::string::npos) << text.out;
    // The log holds the accented letter as one UTF-16 unit and the output holds it as the UTF-8
    // bytes C3 A9. The literal is split after A9 because the "e" that follows is a hexadecimal
    // digit and would be taken into the escape.
    EXPECT_NE(text.out.find("C:\\P\\App\\Donn\xC3\xA9"
                            "es.dll"),
              std::string::npos)
        << text.out;

    const process_result json = run_ulog(folder, L"check --json \"" + path + L"\"");
    EXPECT_EQ(json.exit_code, 2u);
    boost::property_tree::ptree tree;
    std::istringstream in(json.out);
    // The whole output has to parse as JSON. The test stops here if it does not, since the lookups
    // below need the tree; a name that is absent makes get throw, which fails the test as well.
    ASSERT_NO_THROW(boost::property_tree::read_json(in, tree)) << json.out;
    EXPECT_EQ(tree.get<std::string>("encoding"), "utf16");
    EXPECT_EQ(tree.get<std::string>("header.install_title"), "Brenlo");
    EXPECT_EQ(tree.get<std::string>("header.shortcut_folder"), "C:\\Menu\\Brenlo");
    EXPECT_EQ(tree.get_child("entries").size(), 2u);
    // Array elements are children without a name in a property tree, so the first entry is reached
    // by position.
    EXPECT_EQ(tree.get_child("entries").front().second.get<std::string>("path"), "C:\\P\\App\\Donn\xC3\xA9"
                                                                                 "es.dll");
    EXPECT_EQ(tree.get<std::string>("stop.rule"), "malformed_entry");
    EXPECT_EQ(tree.get<int>("stop.line"), 8);
    EXPECT_EQ(tree.get<int>("stop.lines_lost"), 1);
    EXPECT_EQ(tree.get<std::string>("stop.text"), "3:100:1 C:\\P\\App\\lost");
    ASSERT_EQ(tree.get_child("warnings").size(), 1u);
    EXPECT_EQ(tree.get_child("warnings").front().second.get<std::string>("kind"), "file_before_folder");
    EXPECT_EQ(tree.get<int>("exit_code"), 2);

    // A log that does not exist gives the same exit code as one whose reading stopped; only the
    // message tells them apart.
    const process_result missing = run_ulog(folder, L"check \"" + (folder / L"none.ulog") + L"\"");
    EXPECT_EQ(missing.exit_code, 2u);
    EXPECT_NE(missing.out.find("cannot be opened"), std::string::npos) << missing.out;
}

// A round trip: the program writes a log from a text list, and the check reads it back and must
// find the same entries. After it come two lists that the program has to refuse.
TEST_F(ulog_test, the_program_writes_what_it_checks_clean)
{
    // The list is UTF-8 text. Its title and install-folder lines fill the heading, and the six
    // lines after them become the entries, counted from 0 in the vector: the private file is entry
    // 3 and the line "entry 90 601 0" is entry 5.
    const std::wstring list = folder / L"entries.txt";
    ks::test::write_file(list, "# the sample product\r\ntitle Brenlo\r\ninstall-folder C:\\P\\App\r\n"
                               "folder C:\\P\\App\r\nfile C:\\P\\App\\Brenlo.exe\r\nkept C:\\P\\App\\license.txt\r\n"
                               "private C:\\P\\App\\Donn\xC3\xA9"
                               "es.ini\r\nregistration\r\nentry 90 601 0\r\n");
    for (const wchar_t* option : {L"--ansi", L"--utf16"}) {
        SCOPED_TRACE(ks::narrow(option, CP_UTF8));
        // Both rounds use the same name, so the second one has to replace the log of the first;
        // the encoding expected below would show a log left from the first round.
        const std::wstring log = folder / L"written.ulog";
        const process_result written =
            run_ulog(folder, std::wstring(L"write ") + option + L" \"" + list + L"\" \"" + log + L"\"");
        EXPECT_EQ(written.exit_code, 0u) << written.out;
        const ks::log_check_report report = ks::check_log(log);
        EXPECT_EQ(report.encoding, std::wstring(option) == L"--ansi" ? log_encoding::ansi : log_encoding::utf16);
        EXPECT_FALSE(report.stop.has_value());
        EXPECT_EQ(report.install_title, L"Brenlo");
        // Must hold before the entries are indexed below.
        ASSERT_EQ(report.entries.size(), 6u);
        EXPECT_EQ(report.entries[3].path, L"C:\\P\\App\\Donn\u00E9es.ini");
        EXPECT_EQ(report.entries[3].sub_kind, ks::sub_kind_private);
        EXPECT_EQ(report.entries[5].type, ks::entry_inert);
        EXPECT_EQ(report.entries[5].sub_kind, 1);
        // The kept and private files inside the listed folder are worth a warning, nothing else is.
        EXPECT_EQ(warning_kinds(report), std::set<std::string>{"kept_in_folder"});
    }

    ks::test::write_file(list, "folder C:\\P\\App\r\nfile C:\\P\\App\\\xD0\x96.dll\r\n");
    // The letter in this path, U+0416 (bytes D0 96), has no place in code page 1252, unlike the
    // accented letter of the first list. The write is refused with the entry's number, and no log
    // is left behind.
    const process_result refused =
        run_ulog(folder, L"write --ansi \"" + list + L"\" \"" + (folder / L"refused.ulog") + L"\"");
    EXPECT_EQ(refused.exit_code, 2u);
    EXPECT_NE(refused.out.find("entry 2"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("code page 1252"), std::string::npos) << refused.out;
    EXPECT_FALSE(ks::test::path_exists(folder / L"refused.ulog"));

    ks::test::write_file(list, "folder C:\\P\\App\r\ntitle late\r\n");
    // A title that comes after the first entry is refused, and the message names the line of the
    // list.
    const process_result late = run_ulog(folder, L"write \"" + list + L"\" \"" + (folder / L"late.ulog") + L"\"");
    EXPECT_EQ(late.exit_code, 2u);
    EXPECT_NE(late.out.find("line 2"), std::string::npos) << late.out;
}

// The bytes a test's read function hands out, whatever file it is given, and where it fails.
struct scripted_reads {
    std::string bytes;
    std::size_t at = 0;
    std::size_t fail_at = std::string::npos; // the read after this many bytes fails
};
// Shared by the tests through a global because a read function with ReadFile's signature has no
// parameter for a context. A test must assign it anew before each use, with the position back at
// 0.
scripted_reads script;

// Stands in for ReadFile, ignores the handle and serves the script from its current position. Once
// all bytes are handed out it succeeds with 0 bytes read, which is how ReadFile reports the end of
// a file.
BOOL WINAPI scripted_read(HANDLE, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED)
{
    *read = 0;
    // Tested before anything is copied, so the position never passes the failing point and the
    // subtraction below cannot go under 0.
    if (script.at >= script.fail_at) {
        ::SetLastError(ERROR_LOCK_VIOLATION);
        return FALSE;
    }
    // The smallest of the script's end, the failing point and the caller's buffer. With 300 bytes,
    // a failure at 200 and a buffer of 4096, the first read gives 200 bytes and the next one
    // fails.
    const std::size_t end = std::min({script.bytes.size(), script.fail_at, script.at + static_cast<std::size_t>(size)});
    std::memcpy(buffer, script.bytes.data() + script.at, end - script.at);
    *read = static_cast<DWORD>(end - script.at);
    script.at = end;
    return TRUE;
}

// A read that fails part-way is no end of the file: the half read is not checked as if it were the log.
TEST_F(ulog_test, a_read_that_fails_part_way_is_reported)
{
    const std::wstring clean = header + L"1:000:1 -- C:\\P\\App\r\n2:100:1 -- C:\\P\\App\\a.dll\r\n";
    const std::wstring path = folder / L"Uninstall.ulog";
    script = {encode(clean + L"3:100:1 -- C:\\P\\App\\b.dll\r\n", log_encoding::ansi), 0, 0};
    // The failure falls exactly at the end of the second entry. Up to there the bytes form a
    // complete log without warnings, so a check that took the failure for the end of the file
    // would return 0 and two entries.
    script.fail_at = encode(clean, log_encoding::ansi).size();
    ks::test::write_file(path, script.bytes);
    const ks::log_check_report report = ks::details::check_log(path, &scripted_read);
    EXPECT_EQ(report.exit_code(), 2);
    ASSERT_TRUE(report.stop.has_value());
    EXPECT_EQ(report.stop->rule, ks::log_stop_rule::read_failed);
    EXPECT_EQ(report.stop->line_number, 0);
    EXPECT_EQ(report.system_error, static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    EXPECT_TRUE(report.entries.empty());
}

// The check reads the file once: what it reports (entries, encoding, lines after the stop) all comes
// from the bytes that one read gave, even when the file says otherwise by then.
TEST_F(ulog_test, the_report_describes_the_one_read)
{
    const std::wstring path = folder / L"Uninstall.ulog";
    ks::test::write_file(path, encode(header + L"1:100:1 -- C:\\P\\App\\a.dll\r\n", log_encoding::utf16));
    script = {encode(L"//Uninstall Log File v1\r\n1:100:1 -- C:\\P\\x\r\nbad\r\n2:100:1 -- C:\\P\\y\r\n"
                     L"3:100:1 -- C:\\P\\z\r\n",
                     log_encoding::ansi),
              0, std::string::npos};
    const ks::log_check_report report = ks::details::check_log(path, &scripted_read);
    EXPECT_EQ(report.encoding, log_encoding::ansi);
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries.front().path, L"C:\\P\\x");
    ASSERT_TRUE(report.stop.has_value());
    EXPECT_EQ(report.stop->line_number, 3);
    EXPECT_EQ(report.lines_after_stop, 2);
}

// A path may hold a surrogate that is no half of a pair; the check keeps it as it stands.
TEST_F(ulog_test, lone_surrogates_are_read_as_they_stand)
{
    const std::wstring odd =
        std::wstring(L"C:\\P\\App\\x") + static_cast<wchar_t>(0xD800) + L"y" + static_cast<wchar_t>(0xDC01) + L".dll";
    // Only UTF-16 can carry this path, since code page 1252 has no place for half a pair.
    const ks::log_check_report report = check(encode(header + L"1:100:1 -- " + odd + L"\r\n", log_encoding::utf16));
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].path, odd);
}

// Which entry each folder warning names: the first listed folder after the path for the walk's order,
// the first listed folder at all for a kept file, the first entry of the path for a duplicate.
TEST_F(ulog_test, folder_warnings_name_their_entries)
{
    // Entries 6 and 8 repeat earlier paths in another case, entry 6 also with a backslash at its
    // end, and both still count as the same path. Entry 7 is in C:\P\Apps, which begins with the
    // letters of C:\P\App but is not inside it.
    const ks::log_check_report report = check(encode(
        header + L"1:100:1 -- C:\\P\\App\\Sub\\Deep\\a.dll\r\n2:000:1 -- C:\\P\\App\\Sub\\Deep\r\n"
                 L"3:000:1 -- C:\\P\\App\\Sub\r\n4:000:1 -- C:\\P\\App\r\n5:102:1 -- C:\\P\\App\\Sub\\keep.ini\r\n"
                 L"6:000:1 -- c:\\p\\app\\sub\\\r\n7:100:1 -- C:\\P\\Apps\\b.dll\r\n8:100:1 -- "
                 L"C:\\P\\App\\SUB\\DEEP\\A.DLL\r\n",
        log_encoding::utf16));
    // Compares number, order and wording at once. Entry 5 shows two of the rules side by side: for
    // the order it names entry 6, the next listing of its folder, and for the kept file it gives
    // the folder as entry 3 spells it.
    EXPECT_EQ(warning_messages(report),
              (std::vector<std::wstring>{
                  L"entry 1 (C:\\P\\App\\Sub\\Deep\\a.dll): listed before its folder, entry 2; the walk goes from the "
                  L"last entry, so the folder is tried first and stays",
                  L"entry 2 (C:\\P\\App\\Sub\\Deep): listed before its folder, entry 3; the walk goes from the last "
                  L"entry, so the folder is tried first and stays",
                  L"entry 3 (C:\\P\\App\\Sub): listed before its folder, entry 4; the walk goes from the last entry, "
                  L"so the folder is tried first and stays",
                  L"entry 5 (C:\\P\\App\\Sub\\keep.ini): listed before its folder, entry 6; the walk goes from "
                  L"the last entry, so the folder is tried first and stays",
                  L"entry 5 (C:\\P\\App\\Sub\\keep.ini): a kept file inside the listed folder C:\\P\\App\\Sub, which "
                  L"stays",
                  L"entry 6 (c:\\p\\app\\sub\\): the same path as entry 3",
                  L"entry 7 (C:\\P\\Apps\\b.dll): outside the install folder and the shortcut folder",
                  L"entry 8 (C:\\P\\App\\SUB\\DEEP\\A.DLL): the same path as entry 1",
              }));
}

TEST_F(ulog_test, the_program_refuses_what_it_cannot_read)
{
    // Bytes that are not UTF-8 on the second line.
    const std::wstring list = folder / L"entries.txt";
    // The byte E9 begins a three-byte sequence in UTF-8, but a full stop follows it, so the second
    // line is not valid text.
    ks::test::write_file(list, "folder C:\\P\\App\r\nfile C:\\P\\App\\caf\xE9.dll\r\n");
    const std::wstring log = folder / L"refused.ulog";
    const process_result refused = run_ulog(folder, L"write \"" + list + L"\" \"" + log + L"\"");
    EXPECT_EQ(refused.exit_code, 2u);
    EXPECT_NE(refused.out.find("line 2: not UTF-8 text"), std::string::npos) << refused.out;
    EXPECT_FALSE(ks::test::path_exists(log));

    // A zero inside a path: the refusal names the whole path and why.
    ks::test::write_file(list, std::string("folder C:\\P\\App\r\nfile C:\\P\\App\\a\0b.dll\r\n", 40));
    // The list is built with its length, 17 bytes for the first line and 23 for the second,
    // because a plain C string would end at the zero inside the path.
    const process_result zero = run_ulog(folder, L"write \"" + list + L"\" \"" + log + L"\"");
    EXPECT_EQ(zero.exit_code, 2u);
    EXPECT_NE(zero.out.find("entry 2 ('C:\\P\\App\\a<NUL>b.dll'): a path that holds a line feed or a zero, where "
                            "the reader ends the line or the text"),
              std::string::npos)
        << zero.out;
    EXPECT_FALSE(ks::test::path_exists(log));

    // Here the list itself is absent, and Windows error 2 is "file not found".
    const process_result missing = run_ulog(folder, L"write \"" + (folder / L"none.txt") + L"\" \"" + log + L"\"");
    EXPECT_EQ(missing.exit_code, 2u);
    EXPECT_NE(missing.out.find("cannot open the file (Windows error 2: "), std::string::npos) << missing.out;
    EXPECT_FALSE(ks::test::path_exists(log));
}

// Entries that do not name one place: ulog write refuses them naming the entry; ulog check warns on each
// and holds the inside test to the normalised path.
TEST_F(ulog_test, entries_that_name_no_single_place)
{
    const std::wstring list = folder / L"entries.txt";
    ks::test::write_file(list, "install-folder C:\\P\\App\r\nfolder C:\\P\\App\r\n"
                               "file C:\\P\\App\\..\\..\\Users\\me\\Documents\\thesis.docx\r\n");
    const std::wstring log = folder / L"refused.ulog";
    const process_result refused = run_ulog(folder, L"write \"" + list + L"\" \"" + log + L"\"");
    EXPECT_EQ(refused.exit_code, 2u);
    EXPECT_NE(refused.out.find("entry 2 ('C:\\P\\App\\..\\..\\Users\\me\\Documents\\thesis.docx'): a path that does "
                               "not name one place"),
              std::string::npos)
        << refused.out;
    EXPECT_FALSE(ks::test::path_exists(log));

    const ks::log_check_report report = check(encode(
        header + L"1:000:1 -- C:\\P\\App\r\n2:100:1 -- C:\\P\\App\\..\\..\\Users\\me\\Documents\\thesis.docx\r\n"
                 L"3:100:1 -- data\\x.dll\r\n4:100:1 -- C:\\P\\App\\Sub\\..\\b.dll\r\n5:100:1 -- C:\\P\\App\\b.dll\r\n",
        log_encoding::utf16));
    EXPECT_EQ(warning_messages(report),
              (std::vector<std::wstring>{
                  L"entry 2 (C:\\P\\App\\..\\..\\Users\\me\\Documents\\thesis.docx): the path does not name one place "
                  L"by itself (a \".\" or \"..\" name); the uninstaller leaves the entry",
                  L"entry 2 (C:\\P\\App\\..\\..\\Users\\me\\Documents\\thesis.docx): outside the install folder and "
                  L"the shortcut folder",
                  L"entry 3 (data\\x.dll): the path does not name one place by itself (relative to the current "
                  L"folder); the uninstaller leaves the entry",
                  L"entry 4 (C:\\P\\App\\Sub\\..\\b.dll): the path does not name one place by itself (a \".\" or "
                  L"\"..\" name); the uninstaller leaves the entry",
                  L"entry 5 (C:\\P\\App\\b.dll): the same path as entry 4",
              }));
    // Such entries are warnings, not a stop: the log was read to its end.
    EXPECT_EQ(report.exit_code(), 1);
}

} // namespace
