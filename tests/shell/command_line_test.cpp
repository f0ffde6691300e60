#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

struct parse_case {
    const char* name;
    std::wstring command_line;
    bool silent;
    bool keep_private;
    bool has_log;
    std::wstring log_path;
    std::vector<std::wstring> invalid;
};

class command_line_test : public ::testing::TestWithParam<parse_case> {};

// The program's path as the module knows it, and its short form: a line that begins with either,
// quoted or not, has only options after it.
const std::vector<std::wstring> program_paths = {L"C:\\Program Files\\Kestrin\\Brenlo 6\\Uninstall.exe",
                                                 L"C:\\PROGRA~1\\Kestrin\\BRENLO~1\\UNINST~1.EXE"};

TEST_P(command_line_test, reads_the_options)
{
    const parse_case& c = GetParam();
    const ks::command_line_options options = ks::parse_command_line(c.command_line, program_paths);
    EXPECT_EQ(options.silent, c.silent);
    EXPECT_EQ(options.keep_private, c.keep_private);
    EXPECT_EQ(options.has_log, c.has_log);
    EXPECT_EQ(options.log_path, c.log_path);
    EXPECT_EQ(options.invalid, c.invalid);
    EXPECT_EQ(options.valid(), c.invalid.empty());
}

const std::wstring program = L"\"C:\\Program Files\\Kestrin\\Brenlo 6\\Uninstall.exe\"";
// The lines Windows passes when it starts an UninstallString written without quotes.
const std::wstring unquoted = L"C:\\Program Files\\Kestrin\\Brenlo 6\\Uninstall.exe";

INSTANTIATE_TEST_SUITE_P(
    shell, command_line_test,
    ::testing::Values(
        parse_case{"none", program, false, false, false, L"", {}},
        parse_case{"blanks_after_program", program + L"  \t ", false, false, false, L"", {}},
        parse_case{"unquoted_path_blanks", unquoted + L" \t", false, false, false, L"", {}},
        parse_case{"empty_line", L"", false, false, false, L"", {}},
        parse_case{"program_unquoted", L"C:\\P\\Uninstall.exe", false, false, false, L"", {}},
        parse_case{"silent", program + L" /S", true, false, false, L"", {}},
        parse_case{"silent_lower_dash", program + L" -s", true, false, false, L"", {}},
        parse_case{"keep_private_any_case", program + L" /keepPRIVATE", false, true, false, L"", {}},
        parse_case{
            "all_any_order", program + L" -Log=C:\\u.jsonl /KeepPrivate /s", true, true, true, L"C:\\u.jsonl", {}},
        parse_case{"log_quoted_whole",
                   program + L" /S \"/Log=C:\\My Logs\\u.jsonl\"",
                   true,
                   false,
                   true,
                   L"C:\\My Logs\\u.jsonl",
                   {}},
        parse_case{"log_value_quoted",
                   program + L" /LOG=\"C:\\My Logs\\u.jsonl\"",
                   false,
                   false,
                   true,
                   L"C:\\My Logs\\u.jsonl",
                   {}},
        parse_case{"silent_twice", program + L" /S /S", true, false, false, L"", {}},
        parse_case{"unknown_option", program + L" /Silent", false, false, false, L"", {L"/Silent"}},
        parse_case{"unknown_with_silent", program + L" /S /VERYSILENT", true, false, false, L"", {L"/VERYSILENT"}},
        parse_case{"no_prefix", program + L" S", false, false, false, L"", {L"S"}},
        parse_case{"other_prefix", program + L" \\S", false, false, false, L"", {L"\\S"}},
        parse_case{"bare_slash", program + L" /", false, false, false, L"", {L"/"}},
        parse_case{"empty_argument", program + L" \"\"", false, false, false, L"", {L""}},
        parse_case{"log_without_file", program + L" /Log=", false, false, false, L"", {L"/Log="}},
        parse_case{"log_without_equals", program + L" /Log", false, false, false, L"", {L"/Log"}},
        parse_case{"log_twice", program + L" /Log=C:\\a /Log=b", false, false, true, L"C:\\a", {L"/Log=b"}},
        parse_case{"option_with_suffix",
                   program + L" /S2 /KeepPrivates",
                   false,
                   false,
                   false,
                   L"",
                   {L"/S2", L"/KeepPrivates"}},
        parse_case{"unquoted_path_alone", unquoted, false, false, false, L"", {}},
        parse_case{"unquoted_path_silent", unquoted + L" /S", true, false, false, L"", {}},
        parse_case{"unquoted_path_all_options",
                   unquoted + L" /S /KeepPrivate \"/Log=C:\\My Logs\\u.jsonl\"",
                   true,
                   true,
                   true,
                   L"C:\\My Logs\\u.jsonl",
                   {}},
        parse_case{"unquoted_path_tab", unquoted + L"\t/KeepPrivate", false, true, false, L"", {}},
        parse_case{"unquoted_path_unknown_option", unquoted + L" /Quiet", false, false, false, L"", {L"/Quiet"}},
        parse_case{"unquoted_path_other_case",
                   L"c:\\program files\\KESTRIN\\brenlo 6\\uninstall.EXE /s",
                   true,
                   false,
                   false,
                   L"",
                   {}},
        parse_case{"short_form", L"C:\\PROGRA~1\\Kestrin\\BRENLO~1\\UNINST~1.EXE /S", true, false, false, L"", {}},
        parse_case{"short_form_quoted_lower",
                   L"\"c:\\progra~1\\kestrin\\brenlo~1\\uninst~1.exe\" /KeepPrivate",
                   false,
                   true,
                   false,
                   L"",
                   {}},
        // Not the program's path followed by a blank: split as it stands.
        parse_case{"unquoted_path_glued_option",
                   unquoted + L"/S",
                   false,
                   false,
                   false,
                   L"",
                   {L"Files\\Kestrin\\Brenlo", L"6\\Uninstall.exe/S"}},
        parse_case{"another_program_unquoted",
                   L"C:\\Other Folder\\Uninstall.exe /S",
                   true,
                   false,
                   false,
                   L"",
                   {L"Folder\\Uninstall.exe"}}),
    [](const ::testing::TestParamInfo<parse_case>& info) { return std::string(info.param.name); });

// This test program's own path has a folder name longer than 8.3 on the way (the build folder's
// parents), so its short form differs from it.
TEST(command_line, own_short_spelling_only_for_a_line_that_does_not_begin_with_the_module_path)
{
    wchar_t module[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
    wchar_t short_form[MAX_PATH] = {};
    ASSERT_GT(::GetShortPathNameW(module, short_form, MAX_PATH), 0u);
    ASSERT_NE(::CompareStringOrdinal(module, -1, short_form, -1, TRUE), CSTR_EQUAL);
    const std::wstring path = module;
    struct row {
        const char* what;
        std::wstring line;
        std::vector<std::wstring> expected;
    };
    const row rows[] = {
        {"quoted module path", L"\"" + path + L"\" /S", {path}},
        {"unquoted module path alone", path, {path}},
        {"short form first", std::wstring(short_form) + L" /S", {path, short_form}},
        {"another program", L"u.exe /S", {path, short_form}},
        {"empty line", L"", {path, short_form}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ks::own_path_spellings(r.line), r.expected);
    }
    // The short form then leaves only the options.
    const std::wstring short_line = std::wstring(short_form) + L" /S";
    const ks::command_line_options options = ks::parse_command_line(short_line, ks::own_path_spellings(short_line));
    EXPECT_TRUE(options.silent);
    EXPECT_TRUE(options.valid());
}

// The start-up leaves the caller's current folder for the system folder once the line is read: a relative
// record path keeps the meaning it had for the caller.
TEST(command_line, a_relative_record_path_is_made_full_against_the_current_folder)
{
    wchar_t current[MAX_PATH] = {};
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_GT(length, 3u) << "the test runs in its build folder, not at a drive's root";
    const std::wstring folder(current, length);
    const std::wstring parent = folder.substr(0, folder.find_last_of(L'\\'));
    struct row {
        const char* what;
        std::wstring argument;
        std::wstring expected;
    };
    const row rows[] = {
        {"relative", L"/Log=logs\\u.jsonl", folder + L"\\logs\\u.jsonl"},
        {"with ..", L"\"/Log=..\\my logs\\u.jsonl\"", parent + L"\\my logs\\u.jsonl"},
        {"full stays", L"/Log=C:\\Logs\\u.jsonl", L"C:\\Logs\\u.jsonl"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const ks::command_line_options options = ks::parse_command_line(program + L" /S " + r.argument, program_paths);
        EXPECT_TRUE(options.valid());
        EXPECT_TRUE(options.has_log);
        EXPECT_EQ(options.log_path, r.expected);
    }
}

TEST(command_line, invalid_text_names_the_argument_and_every_option)
{
    const std::wstring text = ks::invalid_command_line_text(ks::parse_command_line(L"u.exe /Quiet /S"));
    EXPECT_EQ(text.rfind(L"The command line is not valid: \"/Quiet\" is not an option of this program.", 0), 0u);
    for (const wchar_t* option : {L"\n/S\t", L"\n/KeepPrivate\t", L"\n/Log=<file>\t"}) {
        EXPECT_NE(text.find(option), std::wstring::npos) << std::string(option, option + std::wcslen(option));
    }
}

} // namespace
