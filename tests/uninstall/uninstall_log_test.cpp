/*
 * Writes uninstall logs as 8-bit and UTF-16 files, reads them back and checks the entries, header
 * fields, encoding flag and the reason for stopping. Texts are written once as wide strings and
 * turned into bytes by encode, and most results go through expect_entries. Tests that care about
 * block boundaries or failing reads call the lower-level read_log with a read size or a read
 * function of their own. The fixture sets up the language before a test body runs, because the
 * 8-bit form depends on the thread locale.
 */
#include "uninstall/uninstall_log.h"

#include "localisation/language.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ks::log_entry;
using ks::uninstall_log;
using ks::test::temp_folder;

// The two byte forms a log can have. The reader tells them apart by the mark at the start of the
// file, not by a setting.
enum class encoding { ansi, utf16 };

// Most tests loop over this, so that one expected result has to hold for both readers of lines.
const encoding both_encodings[] = {encoding::ansi, encoding::utf16};

// Goes into the trace text, so that a failure inside a loop tells which form was being read.
const char* encoding_name(encoding e)
{
    return e == encoding::ansi ? "8-bit" : "UTF-16";
}

// The 8-bit form is in code page 1252, the code page of the thread locale the language object sets.
std::string encode(const std::wstring& text, encoding e)
{
    if (e == encoding::ansi) {
        std::string bytes = ks::narrow(text, 1252);
        // An empty result for a text that is not empty means the conversion failed. Without this
        // check a test would quietly read an empty file, and rows expecting no entries would pass
        // for the wrong reason.
        EXPECT_TRUE(text.empty() || !bytes.empty()) << "text not representable in code page 1252";
        return bytes;
    }
    // The mark FF FE comes first, then the memory of the string as it is. This works because
    // wchar_t is a little-endian UTF-16 unit on Windows, so no conversion is needed.
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

// Shows the whole entry in a failure message, since one wrong field is easier to understand next
// to the others. The path is given in UTF-8 so that no character is lost.
std::string describe(const log_entry& e)
{
    return "{type " + std::to_string(e.type) + ", sub-kind " + std::to_string(e.sub_kind) + ", flag " +
           std::to_string(e.flag) + ", path '" + ks::narrow(e.path, CP_UTF8) + "'}";
}

void expect_entries(const uninstall_log& log, const std::vector<log_entry>& expected)
{
    // The sizes must match before the loop, which indexes expected by the position in the log. A
    // failed ASSERT leaves only this function, so the calling test goes on with its next row.
    ASSERT_EQ(log.entries.size(), expected.size());
    std::size_t i = 0;
    for (const log_entry& actual : log.entries) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const log_entry& wanted = expected[i++];
        EXPECT_EQ(actual.type, wanted.type) << describe(actual);
        EXPECT_EQ(actual.sub_kind, wanted.sub_kind) << describe(actual);
        EXPECT_EQ(actual.flag, wanted.flag) << describe(actual);
        EXPECT_EQ(actual.path, wanted.path) << describe(actual);
    }
}

// The entry that a line such as "2:100:1 -- C:\b" produces: 100 gives type 1 and sub-kind 0, and
// the last number gives the flag.
log_entry file_entry(const std::wstring& path)
{
    return {1, 0, true, path};
}

class uninstall_log_test : public ::testing::Test {
protected:
    // Asking for the language has the side effect that matters here: it sets the thread locale,
    // whose code page the reader uses for 8-bit text. encode writes in 1252, so the two have to
    // agree.
    void SetUp() override { ks::current_language(); }

    // Writes the bytes to a fresh file and reads it.
    uninstall_log read_bytes(const std::string& bytes, DWORD block_size = ks::details::log_read_block_size)
    {
        // The counter gives a new name for each call, so a read cannot meet the bytes of an
        // earlier one within the same test.
        const std::wstring path = folder / (L"Uninstall" + std::to_wstring(files++) + L".ulog");
        ks::test::write_file(path, bytes);
        uninstall_log log;
        // Goes to read_log instead of the read method because only there can the block size be
        // chosen.
        ks::details::read_log(log, path, block_size);
        return log;
    }

    uninstall_log read_text(const std::wstring& text, encoding e) { return read_bytes(encode(text, e)); }

    temp_folder folder;
    // Also used by the test that writes its own files, so both draw on one series of names.
    int files = 0;
};

// Ends with its line feed, so a test can append the next line directly. Without this line in
// front, no entry is read at all.
const std::wstring version_line = L"//Uninstall Log File v1\n";

// One line of a log and the entry it must give. The line carries no line end, which the test adds.
struct sample_row {
    const wchar_t* line;
    std::optional<log_entry> expected; // nullopt: malformed, reading stops
};

// A line is number, hexadecimal kind, flag, "--" and path. The kind splits into a type and a low
// byte: 0x102 is type 1, sub-kind 2, and 6fe is type 6, sub-kind 254, but a low byte of FF reads
// as -1. Types above 6 are refused, and types 5 and 6 drop their text. The first number must fit
// an int and not be negative, so 2147483647 passes and 2147483648 does not. The flag is 0 or 1.
// After "--" there must be a blank or the end of the line.
const sample_row sample_rows[] = {
    {L"7:100:1 -- C:\\Dir\\a.dll", log_entry{1, 0, true, L"C:\\Dir\\a.dll"}},
    {L"7:100:1-- C:\\Dir\\a.dll", log_entry{1, 0, true, L"C:\\Dir\\a.dll"}},
    {L"7 : 100 : 1 -- C:\\Dir\\a.dll", log_entry{1, 0, true, L"C:\\Dir\\a.dll"}},
    {L"7:100:1--C:\\Dir\\a.dll", std::nullopt},
    {L"7:0x102:0 -- C:\\Dir\\b.dat", log_entry{1, 2, false, L"C:\\Dir\\b.dat"}},
    {L"7:1FF:0 -- C:\\Dir\\c.txt", log_entry{1, -1, false, L"C:\\Dir\\c.txt"}},
    {L"7:303:1 -- C:\\Dir\\My Settings.ini", log_entry{3, 3, true, L"C:\\Dir\\My Settings.ini"}},
    {L"7:000:1 -- C:\\Dir", log_entry{0, 0, true, L"C:\\Dir"}},
    {L"7:500:0 --", log_entry{5, 0, false, L""}},
    {L"7:600:1 -- anything", log_entry{6, 0, true, L""}},
    {L"7:700:1 -- C:\\Dir", std::nullopt},
    {L"-7:100:1 -- C:\\Dir\\a.dll", std::nullopt},
    {L"7:100:2 -- C:\\Dir\\a.dll", std::nullopt},
    // Blanks around the path go, blanks inside it stay.
    {L"7:100:1 --    C:\\Dir\\a  b.dll  \t ", log_entry{1, 0, true, L"C:\\Dir\\a  b.dll"}},
    {L"\t 7:200:0\t--\tC:\\Dir", log_entry{2, 0, false, L"C:\\Dir"}},
    {L"7:401:1 -- C:\\Dir -- more", log_entry{4, 1, true, L"C:\\Dir -- more"}},
    {L"7:100:1 --", log_entry{1, 0, true, L""}},
    // What formatted integer input accepts.
    {L"+7:+100:1 -- C:\\x", log_entry{1, 0, true, L"C:\\x"}},
    {L"0:0X6FF:0 -- C:\\x", log_entry{6, -1, false, L""}},
    {L"2147483647:6fe:1 -- C:\\x", log_entry{6, 254, true, L""}},
    {L"2147483648:100:1 -- C:\\x", std::nullopt},
    {L"7:-100:1 -- C:\\x", std::nullopt},
    {L"7:-0:1 -- C:\\x", log_entry{0, 0, true, L"C:\\x"}},
    {L"7:0x:1 -- C:\\x", std::nullopt},
    {L"7:00x1:1 -- C:\\x", std::nullopt},
    {L"7:x100:1 -- C:\\x", std::nullopt},
    // Missing or damaged items.
    {L"7:100 -- C:\\x", std::nullopt},
    {L"7::1 -- C:\\x", std::nullopt},
    {L":100:1 -- C:\\x", std::nullopt},
    {L"7:100: -- C:\\x", std::nullopt},
    {L"7;100:1 -- C:\\x", std::nullopt},
    {L"7:100:1", std::nullopt},
    {L"7:100:1 - C:\\x", std::nullopt},
    {L"7:100:1 --- C:\\x", std::nullopt},
    {L"7:100:10 -- C:\\x", std::nullopt},
    {L"seven:100:1 -- C:\\x", std::nullopt},
    {L"// 7:100:1 -- C:\\x", std::nullopt}, // on line 1: a header line, ignored; see the test
};

TEST_F(uninstall_log_test, sample_lines_in_both_encodings)
{
    // Follows every sample. Whether it is read tells a line that was skipped from one that stopped
    // the reading.
    const std::wstring after = L"8:100:1 -- C:\\after.txt\n";
    for (const encoding e : both_encodings) {
        for (const sample_row& row : sample_rows) {
            SCOPED_TRACE(std::string(encoding_name(e)) + " line '" + ks::narrow(row.line, CP_UTF8) + "'");
            // The sample ends in CR LF and the next line in LF alone, so both ends are mixed in
            // one file and the carriage return must not reach the path.
            const uninstall_log log = read_text(version_line + row.line + L"\r\n" + after, e);
            std::vector<log_entry> expected;
            // Three outcomes: a good line gives two entries, a malformed one gives none because
            // the line after it is not reached, and a line starting with "//" gives only the
            // second entry.
            if (row.expected) {
                expected = {*row.expected, file_entry(L"C:\\after.txt")};
            } else if (std::wstring(row.line).rfind(L"//", 0) == 0) {
                expected = {file_entry(L"C:\\after.txt")};
            }
            expect_entries(log, expected);
        }
    }
}

TEST_F(uninstall_log_test, both_encodings_give_the_same_log)
{
    // A complete log with all five header lines, a comment between entries and a last line without
    // a line end. The real temporary folder is used for both paths because a folder that does not
    // exist would be dropped.
    const std::wstring text = L"//Uninstall Log File v1\r\n"
                              L"// written by the installer\r\n"
                              L"//Install Tavrel 6.04f -- Kestrin\r\n"
                              L"//Install Path : " +
                              folder.path() +
                              L"\r\n"
                              L"//Shortcut Path : " +
                              folder.path() +
                              L"\\\r\n"
                              L"1:000:1 -- C:\\P\\App\r\n"
                              L"// a comment\r\n"
                              L"2:100:1 -- C:\\P\\App\\tavrel.exe\r\n"
                              L"3:303:0 -- C:\\P\\App\\Settings.ini\r\n"
                              L"4:500:1 -- Tavrel 6\r\n"
                              L"5:600:0 --";
    // Comments leave no trace in the list, and the text after kind 500 is not kept as a path.
    const std::vector<log_entry> expected = {{0, 0, true, L"C:\\P\\App"},
                                             {1, 0, true, L"C:\\P\\App\\tavrel.exe"},
                                             {3, 3, false, L"C:\\P\\App\\Settings.ini"},
                                             {5, 0, true, L""},
                                             {6, 0, false, L""}};
    for (const encoding e : both_encodings) {
        SCOPED_TRACE(encoding_name(e));
        const uninstall_log log = read_text(text, e);
        expect_entries(log, expected);
        // The title ends before " -- ", and the blank in front of the dashes goes as well.
        EXPECT_EQ(log.install_title, L"Tavrel 6.04f");
        EXPECT_EQ(log.install_folder, folder.path());
        // The trailing backslash stays as it was written, so users of this field may meet a folder
        // with or without one.
        EXPECT_EQ(log.shortcut_folder, folder.path() + L"\\");
    }
}

// A header variant and what must be known after reading it. The two defaults suit the rows that
// set no folder and can be written in both forms.
struct header_row {
    const char* name;
    std::vector<std::wstring> lines; // before the two entry lines
    std::size_t entries;             // how many entries are read in all
    const wchar_t* title;
    std::wstring install_folder = L"";
    // False for the row with U+3000, which encode could not write in code page 1252 and would
    // report as a failure.
    bool has_8bit_form = true; // false: a text code page 1252 cannot hold
};

TEST_F(uninstall_log_test, header_lines)
{
    const std::wstring existing = folder.path();
    const header_row rows[] = {
        {"canonical", {L"//Uninstall Log File v1"}, 2, L""},
        {"three slashes", {L"///Uninstall Log File v1"}, 2, L""},
        {"blanks after the slashes and before the 1", {L"//  \tUninstall Log File v \t1"}, 2, L""},
        {"text after the 1", {L"//Uninstall Log File v1.5 (build 7)"}, 2, L""},
        {"version 2", {L"//Uninstall Log File v2"}, 0, L""},
        {"version 10", {L"//Uninstall Log File v10"}, 0, L""},
        {"no number", {L"//Uninstall Log File v"}, 0, L""},
        {"no slashes", {L"Uninstall Log File v1"}, 0, L""},
        {"one slash", {L"/Uninstall Log File v1"}, 0, L""},
        {"blank before the slashes", {L" //Uninstall Log File v1"}, 0, L""},
        {"word before the keyword", {L"//Old Uninstall Log File v1"}, 0, L""},
        {"number before the keyword", {L"//1 Uninstall Log File v2"}, 0, L""},
        {"the 1 before the keyword", {L"//1Uninstall Log File v"}, 0, L""},
        {"keyword in other case", {L"//uninstall log file v1"}, 0, L""},
        {"no version line", {}, 0, L""},
        {"line 1 ignored", {L"//Uninstall Log File v1", L"// Install Path : nowhere"}, 2, L""},
        {"title", {L"//Uninstall Log File v1", L"//", L"// Install  Brenlo 6 -- for everyone"}, 2, L"Brenlo 6"},
        {"title without a dash part", {L"//Uninstall Log File v1", L"//", L"//InstallBrenlo  "}, 2, L"Brenlo"},
        {"line 2 without its keyword", {L"//Uninstall Log File v1", L"//", L"//Title Brenlo"}, 0, L""},
        {"line 3 without its keyword",
         {L"//Uninstall Log File v1", L"//", L"//Install x", L"//Install Path: C:\\"},
         0,
         L"x"},
        {"line 3 naming no folder",
         {L"//Uninstall Log File v1", L"//", L"//Install x", L"//Install Path : " + existing + L"\\nowhere"},
         2,
         L"x"},
        {"line 4 without its keyword",
         {L"//Uninstall Log File v1", L"//", L"//Install x", L"//Install Path : " + existing, L"//Shortcuts : x"},
         0,
         L"x",
         existing},
        {"every header line",
         {L"//Uninstall Log File v1", L"//", L"//Install x", L"//Install Path : " + existing, L"//Shortcut Path : x"},
         2,
         L"x",
         existing},
        {"header lines as entry lines", {L"//Uninstall Log File v1", L"1:000:1 -- C:\\1", L"2:000:1 -- C:\\2"}, 4, L""},
        {"comment after line 4",
         {L"//Uninstall Log File v1", L"//", L"//Install x", L"//Install Path : x", L"//Shortcut Path : x",
          L"//// comment"},
         2,
         L"x"},
        {"comment after line 4 with a blank before it",
         {L"//Uninstall Log File v1", L"//", L"//Install x", L"//Install Path : x", L"//Shortcut Path : x",
          L" // comment"},
         0,
         L"x"},
        {"blank line", {L"//Uninstall Log File v1", L""}, 0, L""},
        {"line of white space", {L"//Uninstall Log File v1", L" \t\v\f\x3000"}, 0, L"", L"", false},
    };
    for (const encoding e : both_encodings) {
        for (const header_row& row : rows) {
            if (e == encoding::ansi && !row.has_8bit_form) {
                continue;
            }
            SCOPED_TRACE(std::string(encoding_name(e)) + ": " + row.name);
            std::wstring text;
            for (const std::wstring& line : row.lines) {
                text += line + L"\n";
            }
            text += L"8:100:1 -- C:\\a\n9:100:1 -- C:\\b\n";
            uninstall_log log;
            // Reading leaves the title alone when no title line is met, so it starts out empty to
            // give those rows a known value.
            log.install_title = L"";
            ks::test::write_file(folder / L"h.ulog", encode(text, e));
            log.read(folder / L"h.ulog");
            EXPECT_EQ(log.entries.size(), row.entries);
            EXPECT_EQ(log.install_title, row.title);
            EXPECT_EQ(log.install_folder, row.install_folder);
        }
    }
}

TEST_F(uninstall_log_test, folders_are_kept_only_when_they_exist)
{
    // Only the shortcut folder is created. The install path points to a folder that is missing, so
    // one text shows both outcomes.
    ks::test::make_folders(folder / L"Start Menu\\Tavrel");
    // Blanks stand before and after the paths and inside "Start Menu". The outer ones must go, or
    // the lookup of the folder would fail, and the inner one must stay.
    const std::wstring text = version_line + L"//\n//Install x\n//Install Path :   " + folder.path() +
                              L"\\missing  \n//Shortcut Path : " + folder.path() +
                              L"\\Start Menu\\Tavrel \n1:100:1 -- C:\\a\n";
    for (const encoding e : both_encodings) {
        SCOPED_TRACE(encoding_name(e));
        uninstall_log log;
        // Old values show that reading clears both folders first. Otherwise a log with a missing
        // folder would leave the path of an earlier log in place.
        log.install_folder = L"stale";
        log.shortcut_folder = L"stale";
        ks::test::write_file(folder / L"f.ulog", encode(text, e));
        log.read(folder / L"f.ulog");
        EXPECT_EQ(log.install_folder, L"");
        EXPECT_EQ(log.shortcut_folder, folder.path() + L"\\Start Menu\\Tavrel");
        expect_entries(log, {file_entry(L"C:\\a")});
    }
}

TEST_F(uninstall_log_test, nothing_read_without_a_file)
{
    uninstall_log log;
    log.install_folder = L"stale";
    log.shortcut_folder = L"stale";
    log.install_title = L"title";
    // Entries and title given beforehand must survive a failed read, unlike the two folders, which
    // are emptied.
    log.entries.push_back(file_entry(L"C:\\kept"));
    // An empty path, a file that does not exist and a folder, none of which can be read as a log
    // file.
    for (const std::wstring& path : {std::wstring(), folder / L"missing.ulog", folder.path()}) {
        SCOPED_TRACE(ks::narrow(path, CP_UTF8));
        // Set again before each path, as the read before it has already put the flag back to
        // false.
        log.utf16 = true;
        log.read(path);
        EXPECT_FALSE(log.utf16);
        EXPECT_EQ(log.install_folder, L"");
        EXPECT_EQ(log.shortcut_folder, L"");
        EXPECT_EQ(log.install_title, L"title");
        expect_entries(log, {file_entry(L"C:\\kept")});
    }
}

TEST_F(uninstall_log_test, where_reading_stops_and_why)
{
    using rule = ks::log_stop_rule;
    const std::wstring header = version_line + L"//comment\n//Install Title\n";
    struct row {
        std::wstring text;
        int line_number; // 0 with rule none: the whole file was read
        rule expected;
        std::wstring line;
    };
    // Each row breaks one rule and gives the line expected in the report. The text comes without
    // its line end: the blank line written as " \t \r\n" is reported as " \t ". In the last row
    // the skipped line is number 4, so "bad" is number 5.
    const row rows[] = {
        {header + L"1:100:1 -- C:\\a\r\n2:100:1 -- C:\\b", 0, rule::none, L""},
        {L"//Uninstall Log File v2\n1:100:1 -- C:\\a\n", 1, rule::bad_version_line, L"//Uninstall Log File v2"},
        {L"1:100:1 -- C:\\a\n", 1, rule::no_version_line, L"1:100:1 -- C:\\a"},
        {version_line + L"//comment\n//Title\n", 3, rule::missing_title_keyword, L"//Title"},
        {header + L"//Path : C:\\\n", 4, rule::missing_install_path_keyword, L"//Path : C:\\"},
        {header + L"//Install Path : C:\\\n//Shortcut : C:\\\n", 5, rule::missing_shortcut_path_keyword,
         L"//Shortcut : C:\\"},
        {header + L"1:100:1 -- C:\\a\n \t \r\n", 5, rule::blank_line, L" \t "},
        {header + L"1:100:1 -- C:\\a\n2:100:1 C:\\b\n3:100:1 -- C:\\c\n", 5, rule::malformed_entry, L"2:100:1 C:\\b"},
        // A line that begins with a zero is skipped, yet it is a line of the file.
        {header + std::wstring(1, L'\0') + L"x\nbad\n", 5, rule::malformed_entry, L"bad"},
    };
    for (const encoding e : both_encodings) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(encoding_name(e)) + ": " + ks::narrow(r.text, CP_UTF8));
            const std::wstring path = folder / (L"Uninstall" + std::to_wstring(files++) + L".ulog");
            ks::test::write_file(path, encode(r.text, e));
            uninstall_log log;
            std::optional<ks::log_stop> stop;
            log.read(path, &stop);
            // A file read to its end leaves the optional empty, so there is no line or rule to
            // compare.
            if (r.expected == rule::none) {
                EXPECT_FALSE(stop.has_value());
                continue;
            }
            // An ASSERT rather than an EXPECT, because the lines below look into the value and it
            // must exist.
            ASSERT_TRUE(stop.has_value());
            EXPECT_EQ(stop->line_number, r.line_number);
            EXPECT_EQ(stop->rule, r.expected);
            EXPECT_EQ(stop->text, r.line);
        }
        // A line over the buffer is reported with as much of it as the buffer holds.
        const std::size_t limit = e == encoding::ansi ? ks::details::max_8bit_line : ks::details::max_utf16_line;
        const std::wstring path = folder / (L"Uninstall" + std::to_wstring(files++) + L".ulog");
        // The start of the line has 14 characters and the filling adds the limit, so the line is
        // 14 too long in either form.
        ks::test::write_file(path, encode(header + L"1:100:1 -- C:\\" + std::wstring(limit, L'x') + L"\n", e));
        uninstall_log log;
        std::optional<ks::log_stop> stop;
        log.read(path, &stop);
        ASSERT_TRUE(stop.has_value());
        EXPECT_EQ(stop->line_number, 4);
        EXPECT_EQ(stop->rule, rule::line_too_long);
        EXPECT_EQ(stop->text.size(), limit);
        // The first 15 characters are the 14 of the start and one x, which shows that the report
        // keeps the beginning of the line and not its tail.
        EXPECT_EQ(stop->text.substr(0, 15), L"1:100:1 -- C:\\x");
    }
    uninstall_log log;
    std::optional<ks::log_stop> stop;
    log.read(folder / L"missing.ulog", &stop);
    ASSERT_TRUE(stop.has_value());
    // When the file cannot be opened there is still a report, with line number 0 since no line was
    // reached.
    EXPECT_EQ(stop->rule, rule::cannot_open);
    EXPECT_EQ(stop->line_number, 0);
}

TEST_F(uninstall_log_test, entries_are_appended)
{
    ks::test::write_file(folder / L"a.ulog", encode(version_line + L"1:100:1 -- C:\\a\n", encoding::ansi));
    uninstall_log log;
    log.read(folder / L"a.ulog");
    // The same file and the same object a second time: the entries double. A caller that wants
    // only one log's entries has to begin with an empty list.
    log.read(folder / L"a.ulog");
    expect_entries(log, {file_entry(L"C:\\a"), file_entry(L"C:\\a")});
}

TEST_F(uninstall_log_test, line_ends)
{
    struct row {
        const char* name;
        std::wstring text;
        std::size_t entries;
    };
    // A blank line stops the reading wherever it stands, so at the end it costs nothing and in the
    // middle it loses the entry after it. Texts starting with a zero are built with an explicit
    // length, 6 for the zero, "junk" and the line feed, because the plain literal would end at
    // once.
    const row rows[] = {
        {"last line without a line feed", version_line + L"1:100:1 -- C:\\a\n2:100:1 -- C:\\b", 2},
        {"final line feed", version_line + L"1:100:1 -- C:\\a\n2:100:1 -- C:\\b\n", 2},
        {"carriage returns", L"//Uninstall Log File v1\r\n1:100:1 -- C:\\a\r\n2:100:1 -- C:\\b\r\n", 2},
        {"blank last line", version_line + L"1:100:1 -- C:\\a\n2:100:1 -- C:\\b\n \r\n", 2},
        {"blank line in between", version_line + L"1:100:1 -- C:\\a\n\n2:100:1 -- C:\\b\n", 1},
        {"lone carriage return line", version_line + L"1:100:1 -- C:\\a\r\n\r\n2:100:1 -- C:\\b\n", 1},
        // A line that begins with a zero is skipped and gets no number: the version line is still line 0.
        {"zero line before the version", std::wstring(L"\0junk\n", 6) + version_line + L"1:100:1 -- C:\\a\n", 1},
        {"zero line between entries",
         version_line + L"1:100:1 -- C:\\a\n" + std::wstring(L"\0\n", 2) + L"2:100:1 -- C:\\b\n", 2},
        {"text after a zero is cut", version_line + L"1:100:1 -- C:\\a" + L'\0' + L"tail\n", 1},
    };
    for (const encoding e : both_encodings) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(encoding_name(e)) + ": " + r.name);
            EXPECT_EQ(read_text(r.text, e).entries.size(), r.entries);
        }
    }
    // The table above only counts entries, so the cut path is compared here: the part behind the
    // zero must not be in it.
    expect_entries(read_text(version_line + L"1:100:1 -- C:\\a" + L'\0' + L"tail\n", encoding::ansi),
                   {file_entry(L"C:\\a")});
}

TEST_F(uninstall_log_test, byte_order_marks)
{
    // The UTF-16 mark is not part of line 0: the version line is recognised after it. The log tells
    // which form it read.
    const std::string utf16 = encode(version_line + L"1:100:1 -- C:\\a\n", encoding::utf16);
    EXPECT_EQ(read_bytes(utf16).entries.size(), 1u);
    EXPECT_TRUE(read_bytes(utf16).utf16);
    // Without the mark the same bytes are 8-bit text whose first line is no version line.
    EXPECT_EQ(read_bytes(utf16.substr(2)).entries.size(), 0u);
    // The first byte pair is then a slash and a zero. As 8-bit text the line ends at that zero,
    // leaving a single slash where the version line should be.
    EXPECT_FALSE(read_bytes(utf16.substr(2)).utf16);
    EXPECT_FALSE(read_text(version_line + L"1:100:1 -- C:\\a\n", encoding::ansi).utf16);
    // A UTF-8 mark is not recognised: it makes line 0 fail.
    EXPECT_EQ(read_bytes("\xEF\xBB\xBF//Uninstall Log File v1\n1:100:1 -- C:\\a\n").entries.size(), 0u);
    // The mark counts only at the start of the file.
    EXPECT_EQ(read_bytes(" \xFF\xFE//Uninstall Log File v1\n").entries.size(), 0u);
    EXPECT_FALSE(read_bytes(" \xFF\xFE//Uninstall Log File v1\n").utf16);
    // A file of only the mark, or of one byte, holds nothing.
    EXPECT_EQ(read_bytes("\xFF\xFE").entries.size(), 0u);
    // The flag follows from the mark alone and is set even though there is no line to read.
    EXPECT_TRUE(read_bytes("\xFF\xFE").utf16);
    EXPECT_EQ(read_bytes("/").entries.size(), 0u);
    EXPECT_FALSE(read_bytes("/").utf16);
}

// A line of exactly the given length, line feed not counted.
std::wstring padded(const std::wstring& start, std::size_t length)
{
    // The length must be at least that of the start. The difference is unsigned, so a shorter
    // length would ask for an enormous filling.
    std::wstring line = start;
    line.append(length - start.size(), L'x');
    return line;
}

// Pins the longest line that is still read, for both forms, for the first line and a later one,
// and with or without a line feed behind it.
TEST_F(uninstall_log_test, line_buffer_limits)
{
    struct row {
        encoding e;
        bool on_line_0;
        std::size_t length;
        bool read;
    };
    const row rows[] = {
        {encoding::ansi, false, 1022, true}, {encoding::ansi, false, 1023, false}, {encoding::ansi, true, 1022, true},
        {encoding::ansi, true, 1023, false}, {encoding::utf16, false, 510, true},  {encoding::utf16, false, 511, false},
        {encoding::utf16, true, 509, true},  {encoding::utf16, true, 510, false},
    };
    for (const row& r : rows) {
        for (const bool last : {false, true}) {
            SCOPED_TRACE(std::string(encoding_name(r.e)) + (r.on_line_0 ? " line 0" : " line 1") + " of " +
                         std::to_string(r.length) + (last ? " without line feed" : " with line feed"));
            std::wstring text;
            std::wstring long_path;
            if (r.on_line_0) {
                // Filling up the version line is allowed because text after the number is ignored,
                // provided a blank separates it from the 1.
                text = padded(L"//Uninstall Log File v1 ", r.length) + L"\n1:100:1 -- C:\\a";
            } else {
                // "1:100:1 -- " has 11 characters, so a line of 1022 leaves 1011 for the path.
                long_path = padded(L"C:\\", r.length - 11);
                text = version_line + L"1:100:1 -- " + long_path;
            }
            text += last ? L"" : L"\n2:100:1 -- C:\\b\n";
            const uninstall_log log = read_text(text, r.e);
            std::vector<log_entry> expected;
            // For a line that is too long nothing is expected, not even the good entry behind it,
            // because reading ends there.
            if (r.read) {
                expected.push_back(file_entry(r.on_line_0 ? L"C:\\a" : long_path));
                if (!last) {
                    expected.push_back(file_entry(L"C:\\b"));
                }
            }
            expect_entries(log, expected);
        }
    }
    // The carriage return is part of the line.
    EXPECT_EQ(read_text(version_line + padded(L"1:100:1 -- C:\\", 1022) + L"\r\n", encoding::ansi).entries.size(), 0u);
    // With 1021 characters the carriage return brings the line to exactly 1022, which still fits.
    // One character more is refused.
    EXPECT_EQ(read_text(version_line + padded(L"1:100:1 -- C:\\", 1021) + L"\r\n", encoding::ansi).entries.size(), 1u);
}

// A UTF-16 file may end in half a unit; a lone byte 0A there is a line feed, which takes no room of the
// line, so a last line at the limit reads the same as with a whole 0A 00 or with no line feed.
TEST_F(uninstall_log_test, utf16_last_line_at_the_limit_with_a_lone_line_feed_byte)
{
    // These 11 units are taken off each length below. With a limit of 510, the three paths have
    // 499, 498 and 500 units, and the second gets a carriage return that fills the last place.
    const std::wstring start = L"1:100:1 -- ";
    const std::wstring full = padded(L"C:\\", ks::details::max_utf16_line - start.size());
    const std::wstring before_return = padded(L"C:\\", ks::details::max_utf16_line - 1 - start.size());
    const std::wstring over = padded(L"C:\\", ks::details::max_utf16_line + 1 - start.size());
    const struct {
        const char* name;
        std::wstring line;
        std::vector<log_entry> expected;
    } lines[] = {
        {"510 units", start + full, {file_entry(full)}},
        {"509 units and a carriage return", start + before_return + L"\r", {file_entry(before_return)}},
        {"511 units", start + over, {}},
    };
    // The second ending needs its length given, since its last byte is zero and would be lost from
    // a plain literal.
    const struct {
        const char* name;
        std::string bytes;
    } endings[] = {{"a lone byte 0A", "\x0A"}, {"a whole 0A 00", std::string("\x0A\x00", 2)}, {"no line feed", ""}};
    for (const auto& line : lines) {
        for (const auto& ending : endings) {
            // Odd sizes split units between two reads, and small ones let the lone last byte
            // arrive by itself, so the result cannot depend on how the bytes come in.
            for (const DWORD block : std::initializer_list<DWORD>{1, 2, 3, 1024, ks::details::log_read_block_size}) {
                SCOPED_TRACE(std::string(line.name) + " then " + ending.name + ", reads of " + std::to_string(block) +
                             " bytes");
                expect_entries(read_bytes(encode(version_line + line.line, encoding::utf16) + ending.bytes, block),
                               line.expected);
            }
        }
    }
}

TEST_F(uninstall_log_test, utf16_units_holding_the_byte_0a)
{
    // U+0A05 then U+4E00 puts the bytes 0A 00 side by side, out of step with the units.
    const std::wstring path = L"C:\\\x040A\\\x0A05\x4E00\\\x0A0A.txt";
    // Only a whole unit 000A may end a line. A search for the byte 0A, or for the pair 0A 00 at
    // odd positions, would cut this path. The second entry proves that the real line feed is still
    // found.
    const uninstall_log log = read_text(version_line + L"1:100:1 -- " + path + L"\n2:100:1 -- C:\\b", encoding::utf16);
    expect_entries(log, {file_entry(path), file_entry(L"C:\\b")});
}

TEST_F(uninstall_log_test, cp1252_path)
{
    const uninstall_log log =
        read_bytes("//Uninstall Log File v1\n1:100:1 -- C:\\Caf\xE9\\Na\xEFve \x80 \xC6\xFF.txt\n");
    // Byte 80 becomes U+20AC, which is particular to code page 1252. A plain widening of each byte
    // would give U+0080 and fail here.
    expect_entries(log, {file_entry(L"C:\\Caf\x00E9\\Na\x00EFve \x20AC \x00C6\x00FF.txt")});
}

TEST_F(uninstall_log_test, any_read_size_gives_the_same_result)
{
    const std::wstring title = L"//Install T\x00E9st -- x\r\n";
    // Files 0 and 1 are ordinary logs in each form. Files 2 to 5 lie on both sides of the limit:
    // 11 + 1011 is 1022 and is read, 11 + 1012 is not, and in UTF-16 the same holds for 499 and
    // 500. The last file ends in half a unit.
    std::vector<std::string> files = {
        encode(version_line + L"//\r\n" + title + L"1:000:1 -- C:\\d\r\n2:100:1 -- C:\\d\\f\r\n3:500:1 --",
               encoding::ansi),
        encode(version_line + L"//\r\n" + title + L"1:000:1 -- C:\\d\r\n2:100:1 -- C:\\\x040A\\f\r\n3:500:1 --",
               encoding::utf16),
        encode(version_line + L"1:100:1 -- " + padded(L"C:\\", 1011) + L"\n2:100:1 -- C:\\b\n", encoding::ansi),
        encode(version_line + L"1:100:1 -- " + padded(L"C:\\", 1012) + L"\n2:100:1 -- C:\\b\n", encoding::ansi),
        encode(version_line + L"1:100:1 -- " + padded(L"C:\\", 499) + L"\n2:100:1 -- C:\\b\n", encoding::utf16),
        encode(version_line + L"1:100:1 -- " + padded(L"C:\\", 500) + L"\n2:100:1 -- C:\\b\n", encoding::utf16),
        // A lone last byte of a UTF-16 file is a unit of its own.
        encode(version_line + L"1:100:1 -- C:\\b", encoding::utf16) + "c",
    };
    // Matched to the files by position, so a file added above needs its result at the same place
    // here.
    const std::vector<std::vector<log_entry>> expected = {
        {{0, 0, true, L"C:\\d"}, {1, 0, true, L"C:\\d\\f"}, {5, 0, true, L""}},
        {{0, 0, true, L"C:\\d"}, {1, 0, true, L"C:\\\x040A\\f"}, {5, 0, true, L""}},
        {file_entry(padded(L"C:\\", 1011)), file_entry(L"C:\\b")},
        {},
        {file_entry(padded(L"C:\\", 499)), file_entry(L"C:\\b")},
        {},
        {file_entry(L"C:\\bc")},
    };
    for (std::size_t f = 0; f < files.size(); ++f) {
        // Sizes from a single byte to more than any of these files, with 1024 and 1025 to shift
        // where a long line is divided.
        for (const DWORD block : std::initializer_list<DWORD>{1, 2, 3, 7, 1024, 1025, 65536}) {
            SCOPED_TRACE("file " + std::to_string(f) + ", reads of " + std::to_string(block) + " bytes");
            const uninstall_log log = read_bytes(files[f], block);
            expect_entries(log, expected[f]);
            // Only the first two files have a title line. The others leave the title at its
            // initial value, which is not under test here.
            if (f < 2) {
                EXPECT_EQ(log.install_title, L"T\x00E9st");
            }
        }
    }
}

// Reads fail wherever they touch the bytes from locked_from on, as reads of a locked range do.
ULONGLONG locked_from = 0;

// Has the form of ReadFile so that read_log can take it in place of the real call.
BOOL WINAPI read_up_to_the_lock(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped)
{
    // Moving by zero from the current position changes nothing and returns where the next read
    // will start.
    LARGE_INTEGER position{};
    ::SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT);
    // The whole request fails if its range passes the lock, even when its first bytes are free.
    // With the lock at 10, a read of 5 bytes at position 8 ends at 13 and gives nothing, though
    // two bytes could have been had.
    if (size > 0 && static_cast<ULONGLONG>(position.QuadPart) + size > locked_from) {
        *read = 0;
        ::SetLastError(ERROR_LOCK_VIOLATION);
        return FALSE;
    }
    return ::ReadFile(file, buffer, size, read, overlapped);
}

TEST_F(uninstall_log_test, failing_read_in_the_middle_of_a_block)
{
    // The lines differ in length, so their ends do not fall at regular distances that could happen
    // to suit a block size.
    const std::wstring text = version_line + L"1:100:1 -- C:\\a\r\n2:100:1 -- C:\\bb\r\n3:100:1 -- C:\\ccc\r\n";
    for (const encoding e : both_encodings) {
        const std::string bytes = encode(text, e);
        const std::wstring path = folder / L"locked.ulog";
        ks::test::write_file(path, bytes);
        // Where each line ends (after its line feed), in bytes.
        const std::size_t unit = e == encoding::utf16 ? 2 : 1;
        const std::size_t mark = e == encoding::utf16 ? 2 : 0;
        std::vector<std::size_t> ends;
        for (std::size_t at = text.find(L'\n'); at != std::wstring::npos; at = text.find(L'\n', at + 1)) {
            // Turns a character position into a file offset. The version line has 24 characters
            // with its line feed, so it ends at byte 24 in the 8-bit form and at 2 + 2 * 24 = 50
            // in UTF-16.
            ends.push_back(mark + unit * (at + 1));
        }
        ASSERT_EQ(ends.size(), 4u);
        // Confirms the arithmetic against the real bytes. If the last computed end were not the
        // end of the file, the counts expected below would be wrong.
        ASSERT_EQ(bytes.size(), ends[3]);
        // Tries every byte as the first locked one, and also the position just past the end, where
        // the final read fails instead of reporting the end of the file.
        for (std::size_t lock = 0; lock <= bytes.size(); ++lock) {
            locked_from = lock;
            // Lines that end before the locked byte are read; the line that reaches it is dropped.
            std::size_t whole = 0;
            while (whole < 4 && ends[whole] <= lock) {
                ++whole;
            }
            // The version line is no entry, so it is taken off, and zero is handled first because
            // the count is unsigned. In the 8-bit form the first entry ends at byte 41: a lock at
            // 41 gives one entry, while a lock at 40 covers its line feed and gives none.
            const std::size_t expected = whole == 0 ? 0 : whole - 1;
            for (const DWORD block : std::initializer_list<DWORD>{1, 2, 5, 64, ks::details::log_read_block_size}) {
                SCOPED_TRACE(std::string(encoding_name(e)) + ", locked from byte " + std::to_string(lock) +
                             ", reads of " + std::to_string(block) + " bytes");
                uninstall_log log;
                // The expected count is the same for all block sizes. A large block that fails
                // must therefore not cost the whole lines in front of the lock.
                ks::details::read_log(log, path, block, &read_up_to_the_lock);
                EXPECT_EQ(log.entries.size(), expected);
            }
        }
    }
}

// A pipe whose writer goes away: the last read fails instead of reporting the end of the file.
TEST_F(uninstall_log_test, failing_read_drops_the_partial_line)
{
    const std::string text = "//Uninstall Log File v1\n1:100:1 -- C:\\a\n2:100:1 -- C:\\partial";
    {
        SCOPED_TRACE("the same bytes as a file");
        // The control case: at a regular end of file the last line counts without a line feed.
        // Only the failing read below makes the difference.
        expect_entries(read_bytes(text), {file_entry(L"C:\\a"), file_entry(L"C:\\partial")});
    }
    for (const DWORD block : {DWORD{1}, DWORD{5}, ks::details::log_read_block_size}) {
        SCOPED_TRACE("reads of " + std::to_string(block) + " bytes");
        // The process id and the block size keep the name apart from other runs at the same time
        // and from the other rounds of this loop.
        const std::wstring name =
            L"\\\\.\\pipe\\ks-log-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(block);
        ks::unique_file server(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                                  65536, 65536, 0, nullptr));
        // Taken directly after the call, before another call can replace it, and used only in the
        // message if the pipe was not made.
        const DWORD error = ::GetLastError();
        ASSERT_TRUE(server) << error;
        // A client may connect before the server looks; writing waits until one has.
        std::thread writer([&] {
            DWORD written = 0;
            // Up to 1000 tries with 10 ms between them, so about ten seconds if no reader ever
            // connects. Errors other than a pipe still waiting for its client end the loop at
            // once.
            for (int attempt = 0; attempt < 1000; ++attempt) {
                if (::WriteFile(server.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
                    ::GetLastError() != ERROR_PIPE_LISTENING) {
                    break;
                }
                ::Sleep(10);
            }
            // Closed by the thread itself as soon as the text is written. With the pipe left open,
            // the reader would wait for more bytes and the join below would not be reached.
            server.reset();
        });
        // Joined on every way out, so that a failure is reported rather than ending the program.
        const auto join = ks::make_scope_exit([&writer] {
            // Destroying a thread that is still joinable ends the process. After the regular join
            // below this finds nothing to do.
            if (writer.joinable()) {
                writer.join();
            }
        });
        uninstall_log log;
        ks::details::read_log(log, name, block);
        writer.join();
        // The partial line looks like a good entry, but after a failed read nobody can tell
        // whether more of it was to come, so it is not taken.
        expect_entries(log, {file_entry(L"C:\\a")});
    }
}

} // namespace
