/*
 * Feeds whole command lines to the parser and compares the options, the record path and the
 * refused arguments it reports. The table cases share one real file below folders with blanks in
 * their names: the fixture creates it once, fills its paths into each case's line, and gives the
 * parser a callback that recognises the file by identity rather than by spelling. The remaining
 * tests need no fixture: they try the callback for the running program, the completion of relative
 * record paths, and the message shown for a refused line.
 */
#include "shell/command_line.h"

#include "platform/path_identity.h"
#include "platform/unique_handle.h"
#include "support/path_spellings.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

using ks::test::temp_folder;

// One line and everything the parser must report for it. The refused arguments are expected in
// line order and without their quotes, so an argument of two quotes alone gives a list holding one
// empty string, which is not an empty list and makes the line invalid.
struct parse_case {
    const char* name;
    // "<P>" stands for the program's path, "<T>" for the folder that holds "Kestrin Files", "<S>" for the
    // short form of "<T>\Kestrin Files".
    std::wstring command_line;
    bool silent;
    bool keep_private;
    // False as well when the option is there but unusable: "/Log=" sets neither this nor the path,
    // and is listed as refused instead.
    bool has_log;
    std::wstring log_path;
    std::vector<std::wstring> invalid;
};

// The search goes on behind the inserted text, so a value that contains the token is not expanded
// again. The token must not be empty, because an empty one matches at every position and the loop
// would not end.
std::wstring replaced(std::wstring text, const std::wstring& token, const std::wstring& by)
{
    for (std::size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + by.size())) {
        text.replace(at, token.size(), by);
    }
    return text;
}

// A stand-in for the installed uninstaller in folders whose names hold blanks, recognised by what it is:
// a line beginning with any spelling that leads to its file has only options after it.
class command_line_test : public ::testing::TestWithParam<parse_case> {
protected:
    // Googletest builds the parameters before this runs, when the folder does not exist yet. That
    // is why the cases hold placeholders, which line_of fills in only when a case runs.
    static void SetUpTestSuite()
    {
        folder_ = new temp_folder;
        program_ = *folder_ / L"Kestrin Files\\Brenlo 6\\Uninstall.exe";
        ks::test::make_folders(*folder_ / L"Kestrin Files\\Brenlo 6");
        // The content does not matter, as the file is never started here; it only has to exist to
        // have an identity and a short name.
        ks::test::write_file(program_, "MZ");
        wchar_t short_form[MAX_PATH] = {};
        const DWORD length = ::GetShortPathNameW((*folder_ / L"Kestrin Files").c_str(), short_form, MAX_PATH);
        // On success the length excludes the terminating null. It is 0 on failure and the needed
        // size when the buffer is too small; both leave the string empty, which reads_the_options
        // then reports.
        short_folder_.assign(short_form, length < MAX_PATH ? length : 0);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    // The order of the replacements does not matter: Windows allows no angle brackets in file
    // names, so no inserted path can bring in another placeholder.
    static std::wstring line_of(const std::wstring& pattern)
    {
        return replaced(replaced(replaced(pattern, L"<P>", program_), L"<S>", short_folder_), L"<T>", folder_->path());
    }

    // The identity is copied into the returned callback, which therefore stays usable after the
    // file handle closes here. The check is an EXPECT because a fatal ASSERT cannot be used in a
    // function that returns a value.
    static ks::names_program_file names_the_program()
    {
        ks::file_identity identity{};
        const ks::unique_file file(
            ::CreateFileW(program_.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(file && ks::query_identity(file.get(), identity));
        return [identity](const std::wstring& path) { return ks::names_file(path, identity); };
    }

    static temp_folder* folder_;
    static std::wstring program_;
    static std::wstring short_folder_;
};

temp_folder* command_line_test::folder_ = nullptr;
std::wstring command_line_test::program_;
std::wstring command_line_test::short_folder_;

TEST_P(command_line_test, reads_the_options)
{
    // The splits of the lines that do not name the program expect no blank in the temporary folder.
    ASSERT_EQ(folder_->path().find(L' '), std::wstring::npos);
    ASSERT_FALSE(short_folder_.empty());
    // On a volume without short names Windows hands back the long path. Its blank would turn the
    // short-form case into just another plain unquoted path.
    ASSERT_EQ(short_folder_.find(L' '), std::wstring::npos);
    const parse_case& c = GetParam();
    const ks::command_line_options options = ks::parse_command_line(line_of(c.command_line), names_the_program());
    EXPECT_EQ(options.silent, c.silent);
    EXPECT_EQ(options.keep_private, c.keep_private);
    EXPECT_EQ(options.has_log, c.has_log);
    EXPECT_EQ(options.log_path, c.log_path);
    EXPECT_EQ(options.invalid, c.invalid);
    EXPECT_EQ(options.valid(), c.invalid.empty());
}

const std::wstring program = L"\"<P>\"";
// The lines Windows passes when it starts an UninstallString written without quotes.
const std::wstring unquoted = L"<P>";

// A refused argument does not stop the reading: "/S /VERYSILENT" is silent and lists one refusal.
// Repeating /S is harmless, but of two /Log options the first keeps its path and the second is
// refused. When the unquoted path is not recognised, the line splits at blanks: with "/S" glued to
// the path, "<T>\Kestrin" passes for the program, and "Files\Brenlo" and "6\Uninstall.exe/S" are
// refused. Googletest accepts only unique case names made of letters, digits and underscores, as
// they become part of the test names.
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
        parse_case{
            "unquoted_path_other_case", L"<T>\\kestrin FILES\\brenlo 6\\uninstall.EXE /s", true, false, false, L"", {}},
        // A blank left after a short name: read by the program's file, not by splitting.
        parse_case{"short_form_in_part", L"<S>\\Brenlo 6\\Uninstall.exe /S", true, false, false, L"", {}},
        // Spellings Windows starts as the same program, the line being read no differently.
        parse_case{"without_exe", L"<T>\\Kestrin Files\\Brenlo 6\\Uninstall /S", true, false, false, L"", {}},
        parse_case{"forward_slashes", L"<T>/Kestrin Files/Brenlo 6/Uninstall.exe /S", true, false, false, L"", {}},
        parse_case{"doubled_backslashes",
                   L"<T>\\\\Kestrin Files\\\\Brenlo 6\\\\Uninstall.exe /KeepPrivate",
                   false,
                   true,
                   false,
                   L"",
                   {}},
        // Not the program's file followed by a blank: split as it stands.
        parse_case{"unquoted_path_glued_option",
                   unquoted + L"/S",
                   false,
                   false,
                   false,
                   L"",
                   {L"Files\\Brenlo", L"6\\Uninstall.exe/S"}},
        parse_case{"the_program_s_folder",
                   L"<T>\\Kestrin Files\\Brenlo 6 /S",
                   true,
                   false,
                   false,
                   L"",
                   {L"Files\\Brenlo", L"6"}},
        parse_case{"another_program_unquoted",
                   L"C:\\Other Folder\\Uninstall.exe /S",
                   true,
                   false,
                   false,
                   L"",
                   {L"Folder\\Uninstall.exe"}}),
    [](const ::testing::TestParamInfo<parse_case>& info) { return std::string(info.param.name); });

// This test program stands for the uninstaller: its own file is recognised under the spellings Windows
// starts it by, and a copy of it elsewhere, with the same bytes and name, is not it.
TEST(command_line, the_program_s_own_file_by_what_it_is)
{
    wchar_t module[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
    wchar_t short_form[MAX_PATH] = {};
    ASSERT_GT(::GetShortPathNameW(module, short_form, MAX_PATH), 0u);
    const std::wstring path = module;
    // Two steps below rely on this ending: the row without .exe simply cuts the last four
    // characters.
    ASSERT_EQ(path.substr(path.size() - 4), L".exe");
    const temp_folder folder;
    const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
    const std::wstring copy = folder / name;
    ASSERT_TRUE(::CopyFileW(module, copy.c_str(), TRUE));
    const ks::names_program_file names_program = ks::program_file_test();
    // The slash row leaves the first three characters, drive letter, colon and backslash, as they
    // are. The last two rows are refused although they are parts of the right path: one leads to
    // the folder, the other is the bare file name.
    const struct {
        const char* what;
        std::wstring path;
        bool names_it;
    } rows[] = {
        {"module path", path, true},
        {"short form", short_form, true},
        {"without .exe", path.substr(0, path.size() - 4), true},
        {"forward slashes", path.substr(0, 3) + ks::test::with_slashes(path.substr(3)), true},
        {"lower case", ks::test::lower(path), true},
        {"a copy elsewhere", copy, false},
        {"its folder", path.substr(0, path.find_last_of(L'\\')), false},
        {"a relative name", name, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(names_program(row.path), row.names_it);
    }
}

// The start-up leaves the caller's current folder for the system folder once the line is read: a relative
// record path keeps the meaning it had for the caller.
TEST(command_line, a_relative_record_path_is_made_full_against_the_current_folder)
{
    wchar_t current[MAX_PATH] = {};
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, current);
    // A drive's root, such as "C:\", has three characters and ends in a backslash, so the expected
    // paths joined below would get a doubled one, and there would be no parent folder for the ".."
    // row.
    ASSERT_GT(length, 3u) << "the test runs in its build folder, not at a drive's root";
    const std::wstring folder(current, length);
    // Cutting before the last backslash turns "C:\build\tests" into "C:\build", and "C:\build"
    // into "C:", which still joins correctly with "\my logs".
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
        // No callback is passed, so the parser uses its default; the program name has no blank and
        // ends at the first one.
        const ks::command_line_options options = ks::parse_command_line(L"u.exe /S " + r.argument);
        EXPECT_TRUE(options.valid());
        EXPECT_TRUE(options.has_log);
        EXPECT_EQ(options.log_path, r.expected);
    }
}

TEST(command_line, invalid_text_names_the_argument_and_every_option)
{
    const std::wstring text = ks::invalid_command_line_text(ks::parse_command_line(L"u.exe /Quiet /S"));
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the sentence.
    EXPECT_EQ(text.rfind(L"The command line is not valid: \"/Quiet\" is not an option of this program.", 0), 0u);
    // The newline before and the tab after tie each option to the start of its own line, so a
    // mention inside a sentence or a longer option does not count.
    for (const wchar_t* option : {L"\n/S\t", L"\n/KeepPrivate\t", L"\n/Log=<file>\t"}) {
        EXPECT_NE(text.find(option), std::wstring::npos) << std::string(option, option + std::wcslen(option));
    }
}

} // namespace
