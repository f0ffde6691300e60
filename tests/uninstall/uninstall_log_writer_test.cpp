#include "uninstall/uninstall_log_writer.h"

#include "localisation/language.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

using ks::log_encoding;
using ks::log_entry;
using ks::uninstall_log;
using ks::uninstall_log_writer;

const log_encoding both_encodings[] = {log_encoding::ansi, log_encoding::utf16};

struct read_back {
    uninstall_log log;
    ks::log_header_text written;
    std::optional<ks::log_stop> stop;
};

class uninstall_log_writer_test : public ::testing::Test {
protected:
    void SetUp() override { ks::current_language(); }

    read_back read(const std::string& bytes)
    {
        const std::wstring path = folder / L"Uninstall.ulog";
        ks::test::write_file(path, bytes);
        read_back result;
        ks::details::read_log(result.log, path, ks::details::log_read_block_size, &::ReadFile, &result.stop,
                              &result.written);
        return result;
    }

    ks::test::temp_folder folder;
};

// Characters paths are drawn from: the 8-bit form holds only what code page 1252 holds; UTF-16 adds
// scripts, a surrogate pair and units with the byte 0A in them.
std::wstring path_characters(log_encoding e)
{
    std::wstring pool = L"abcXYZ019 _-.,;'()[]{}~!@#$%&+=\u00E9\u00FC\u00DF\u00C5\u20AC\u0152\u2013";
    if (e == log_encoding::utf16) {
        pool += L"\u0416\u040A\u0A0A\u4E2D\u6587\u05D0";
        pool += static_cast<wchar_t>(0xD83D); // a surrogate pair's first half; its second follows it below
    }
    return pool;
}

std::wstring random_path(std::mt19937& random, log_encoding e)
{
    const std::wstring pool = path_characters(e);
    std::wstring path = std::uniform_int_distribution<int>(0, 4)(random) == 0 ? L"\\\\server\\share" : L"C:";
    const int segments = std::uniform_int_distribution<int>(1, 6)(random);
    for (int s = 0; s < segments; ++s) {
        path += L'\\';
        const int length = std::uniform_int_distribution<int>(1, 24)(random);
        for (int i = 0; i < length; ++i) {
            wchar_t c = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
            if (c == 0xD83D) {
                path += c;
                c = static_cast<wchar_t>(0xDE00);
            }
            path += c;
        }
        // The reader trims white space at the ends of a path, and a name of dots and blanks only names
        // no single place.
        while (path.back() == L' ') {
            path.back() = L'z';
        }
        if (path.find_last_not_of(L". ") < path.size() - length) {
            path.back() = L'z';
        }
    }
    return path;
}

log_entry random_entry(std::mt19937& random, log_encoding e)
{
    log_entry entry;
    entry.type = std::uniform_int_distribution<int>(0, 6)(random);
    entry.sub_kind = std::uniform_int_distribution<int>(-1, 254)(random);
    entry.flag = std::uniform_int_distribution<int>(0, 1)(random) == 1;
    // Folders and files always have a path; inert entries sometimes carry one in the list, which the
    // writer refuses, so they get none here.
    if (entry.type != ks::entry_registration && entry.type != ks::entry_inert) {
        entry.path = random_path(random, e);
    }
    return entry;
}

void expect_same_entries(const uninstall_log& log, const std::vector<log_entry>& expected)
{
    ASSERT_EQ(log.entries.size(), expected.size());
    std::size_t i = 0;
    for (const log_entry& actual : log.entries) {
        const log_entry& wanted = expected[i++];
        EXPECT_EQ(actual.type, wanted.type) << "entry " << i;
        EXPECT_EQ(actual.sub_kind, wanted.sub_kind) << "entry " << i;
        EXPECT_EQ(actual.flag, wanted.flag) << "entry " << i;
        EXPECT_EQ(actual.path, wanted.path) << "entry " << i << ": " << ks::narrow(actual.path, CP_UTF8);
    }
}

TEST_F(uninstall_log_writer_test, random_lists_read_back_identically)
{
    std::mt19937 random(20261216);
    for (const log_encoding e : both_encodings) {
        for (int list = 0; list < 1500; ++list) {
            SCOPED_TRACE("list " + std::to_string(list) + (e == log_encoding::ansi ? ", 8-bit" : ", UTF-16"));
            uninstall_log_writer writer(e);
            ks::log_header header;
            const int header_lines = std::uniform_int_distribution<int>(0, 4)(random);
            if (header_lines >= 1) {
                header.comment = L"written by a test";
            }
            if (header_lines >= 2) {
                header.install_title = L"Tavrel 6.04f";
            }
            if (header_lines >= 3) {
                header.install_folder = random_path(random, e);
            }
            if (header_lines >= 4) {
                header.shortcut_folder = random_path(random, e);
            }
            writer.set_header(header);
            std::vector<log_entry> entries(std::uniform_int_distribution<std::size_t>(0, 12)(random));
            for (log_entry& entry : entries) {
                entry = random_entry(random, e);
                writer.add(entry);
            }
            const read_back back = read(writer.bytes());
            EXPECT_FALSE(back.stop.has_value()) << ks::narrow(back.stop ? back.stop->text : L"", CP_UTF8);
            expect_same_entries(back.log, entries);
            EXPECT_EQ(back.log.install_title, header.install_title);
            EXPECT_EQ(back.written.install_folder, header.install_folder);
            EXPECT_EQ(back.written.shortcut_folder, header.shortcut_folder);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

TEST_F(uninstall_log_writer_test, the_longest_lines_the_reader_holds_are_written_and_read)
{
    for (const log_encoding e : both_encodings) {
        SCOPED_TRACE(e == log_encoding::ansi ? "8-bit" : "UTF-16");
        // "1:100:1 -- " is 11 characters; the carriage return takes one more place.
        const std::size_t longest = (e == log_encoding::ansi ? 1021u : 509u) - 11u;
        const log_entry fits{1, 0, true, L"C:\\" + std::wstring(longest - 3, L'x')};
        uninstall_log_writer writer(e);
        writer.add(fits);
        expect_same_entries(read(writer.bytes()).log, {fits});
        const log_entry too_long{1, 0, true, fits.path + L"x"};
        EXPECT_THROW(writer.add(too_long), ks::log_write_error);
    }
}

// Every refusal is something the reader would indeed read otherwise than given: written without the
// writer's checks, the entry does not come back as it was.
TEST_F(uninstall_log_writer_test, every_refusal_is_a_misreading)
{
    struct row {
        log_entry entry;
        int sequence;
        log_encoding encoding;
        const char* why;
    };
    const row rows[] = {
        {{7, 0, true, L"C:\\x"}, 1, log_encoding::utf16, "type"},
        {{-1, 0, true, L"C:\\x"}, 1, log_encoding::utf16, "type"},
        {{1, 255, true, L"C:\\x"}, 1, log_encoding::utf16, "sub-kind"},
        {{1, -2, true, L"C:\\x"}, 1, log_encoding::utf16, "sub-kind"},
        {{1, 0, true, L"C:\\x"}, -1, log_encoding::utf16, "sequence"},
        {{5, 0, true, L"C:\\x"}, 1, log_encoding::utf16, "registration path"},
        {{6, 0, true, L"anything"}, 1, log_encoding::ansi, "inert path"},
        {{1, 0, true, L"C:\\a\nb"}, 1, log_encoding::utf16, "line feed"},
        {{1, 0, true, L"C:\\a\r"}, 1, log_encoding::ansi, "carriage return at the end"},
        {{1, 0, true, std::wstring(L"C:\\a\0b", 6)}, 1, log_encoding::utf16, "zero"},
        {{1, 0, true, L"C:\\a "}, 1, log_encoding::utf16, "trailing blank"},
        {{1, 0, true, L" C:\\a"}, 1, log_encoding::ansi, "leading blank"},
        {{1, 0, true, L"C:\\a\t"}, 1, log_encoding::utf16, "trailing tab"},
        {{1, 0, true, L"C:\\\u0416"}, 1, log_encoding::ansi, "not in code page 1252"},
        {{1, 0, true, L"C:\\" + std::wstring(1100, L'x')}, 1, log_encoding::ansi, "long line"},
        {{1, 0, true, L"C:\\" + std::wstring(600, L'x')}, 1, log_encoding::utf16, "long line"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        uninstall_log_writer writer(r.encoding);
        EXPECT_THROW(writer.add(r.entry, r.sequence), ks::log_write_error);
        const std::string bytes = ks::details::encode_log_lines(
            {L"//Uninstall Log File v1", ks::details::log_entry_line(r.entry, r.sequence)}, r.encoding);
        const read_back back = read(bytes);
        const bool same = back.log.entries.size() == 1 && back.log.entries.front().type == r.entry.type &&
                          back.log.entries.front().sub_kind == r.entry.sub_kind &&
                          back.log.entries.front().path == r.entry.path;
        EXPECT_FALSE(same);
    }
}

TEST_F(uninstall_log_writer_test, header_refusals_are_misreadings)
{
    struct row {
        ks::log_header header;
        const char* why;
    };
    const row rows[] = {
        {{L"", L"Tavrel -- 6", L"", L""}, "title cut at --"},
        {{L"", L"Tavrel ", L"", L""}, "title trimmed"},
        {{L"", L"", L"", L"C:\\Shortcuts"}, "shortcut folder without install folder"},
        {{L"", L"", L"C:\\P\nQ", L""}, "line break in a folder"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        uninstall_log_writer writer(log_encoding::utf16);
        EXPECT_THROW(writer.set_header(r.header), ks::log_write_error);
        const std::string bytes =
            ks::details::encode_log_lines({L"//Uninstall Log File v1", L"//", L"//Install " + r.header.install_title,
                                           L"//Install Path : " + r.header.install_folder,
                                           L"//Shortcut Path : " + r.header.shortcut_folder, L"1:100:1 -- C:\\x"},
                                          log_encoding::utf16);
        const read_back back = read(bytes);
        const bool same = back.log.install_title == r.header.install_title &&
                          back.written.install_folder == r.header.install_folder &&
                          back.written.shortcut_folder == r.header.shortcut_folder && back.log.entries.size() == 1;
        EXPECT_FALSE(same);
    }
}

// A refusal names the value whole and says why, whatever the value holds: a zero would end what() and
// a line break would split the message, so they are shown by name.
TEST_F(uninstall_log_writer_test, a_refusal_names_the_whole_value_and_why)
{
    const std::string why = "holds a line feed or a zero, where the reader ends the line or the text";
    const struct {
        std::wstring value;
        std::string shown;
    } rows[] = {
        {std::wstring(L"C:\\a\0b.txt", 10), "C:\\a<NUL>b.txt"},
        {L"C:\\a\r\nb.txt", "C:\\a<CR><LF>b.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        uninstall_log_writer writer(log_encoding::utf16);
        writer.add({ks::entry_folder, 0, true, L"C:\\P"});
        try {
            writer.add({ks::entry_file_first, 0, true, row.value});
            ADD_FAILURE() << "entry not refused";
        } catch (const ks::log_write_error& e) {
            EXPECT_EQ(std::string(e.what()), "entry 2 ('" + row.shown + "'): a path that " + why);
        }
        try {
            writer.set_header({L"", L"", row.value, L""});
            ADD_FAILURE() << "header not refused";
        } catch (const ks::log_write_error& e) {
            EXPECT_EQ(std::string(e.what()), "the install folder '" + row.shown + "' " + why);
        }
    }
}

TEST_F(uninstall_log_writer_test, the_written_file_is_the_canonical_form)
{
    uninstall_log_writer writer(log_encoding::ansi);
    writer.set_header({L"", L"Brenlo", L"C:\\P\\App", L""});
    writer.add({0, 0, true, L"C:\\P\\App"});
    writer.add({1, 2, false, L"C:\\P\\App\\Donn\u00E9es.ini"});
    writer.add({5, 0, true, L""}, 40);
    writer.add({1, -1, true, L"C:\\P\\App\\x.dll"});
    EXPECT_EQ(writer.bytes(), "//Uninstall Log File v1\r\n//\r\n//Install Brenlo\r\n//Install Path : C:\\P\\App\r\n"
                              "1:000:1 -- C:\\P\\App\r\n2:102:0 -- C:\\P\\App\\Donn\xE9"
                              "es.ini\r\n40:500:1 --\r\n41:1FF:1 -- C:\\P\\App\\x.dll\r\n");
    const std::wstring path = folder / L"written.ulog";
    writer.write_file(path);
    EXPECT_EQ(ks::test::read_file(path), writer.bytes());
}

// What a failing write did: the bytes it let through before failing.
std::string half_written;

// Writes the first half of what it is given, then fails as a full disk does.
BOOL WINAPI write_half_then_fail(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED)
{
    const DWORD half = size / 2;
    if (!::WriteFile(file, buffer, half, written, nullptr)) {
        return FALSE;
    }
    half_written.assign(static_cast<const char*>(buffer), half);
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

std::vector<std::wstring> folder_names(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const ks::unique_find search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!search) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (::FindNextFileW(search.get(), &found));
    return names;
}

// A write that fails part-way leaves the log that was there whole, and nothing beside it.
TEST_F(uninstall_log_writer_test, a_failed_write_leaves_the_old_log_as_it_was)
{
    const std::wstring path = folder / L"Uninstall.ulog";
    const std::string old_log = "//Uninstall Log File v1\r\n1:100:1 -- C:\\P\\old.dll\r\n";
    ks::test::write_file(path, old_log);
    const std::string new_log(4000, 'n');
    half_written.clear();
    try {
        ks::details::replace_file(path, new_log, &write_half_then_fail);
        ADD_FAILURE() << "no error raised";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_DISK_FULL);
    }
    EXPECT_EQ(half_written.size(), 2000u);
    EXPECT_EQ(ks::test::read_file(path), old_log);
    EXPECT_EQ(folder_names(folder.path()), std::vector<std::wstring>{L"Uninstall.ulog"});
}

TEST_F(uninstall_log_writer_test, a_written_log_replaces_the_old_one_and_leaves_nothing_beside_it)
{
    const std::wstring path = folder / L"Uninstall.ulog";
    ks::test::write_file(path, std::string(10000, 'o'));
    uninstall_log_writer writer(log_encoding::utf16);
    writer.add({1, 0, true, L"C:\\P\\new.dll"});
    writer.write_file(path);
    EXPECT_EQ(ks::test::read_file(path), writer.bytes());
    EXPECT_EQ(folder_names(folder.path()), std::vector<std::wstring>{L"Uninstall.ulog"});

    // A folder that is not there: nothing is created, and the error is the system's.
    try {
        writer.write_file(folder / L"missing\\Uninstall.ulog");
        ADD_FAILURE() << "no error raised";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_PATH_NOT_FOUND);
    }
    EXPECT_EQ(folder_names(folder.path()), std::vector<std::wstring>{L"Uninstall.ulog"});
}

// An entry the uninstaller reads but never acts on is refused, naming it; the same path in a header
// folder or on a registration entry is no place to act on and changes nothing.
TEST_F(uninstall_log_writer_test, entries_that_name_no_single_place_are_refused)
{
    const struct {
        std::wstring path;
        const char* why;
    } rows[] = {
        {L"data\\x.dll", "relative"},
        {L"C:x.dll", "drive-relative"},
        {L"\\x.dll", "rooted without a drive"},
        {L"C:\\P\\App\\..\\..\\Users\\me\\Documents\\thesis.docx", "climbs out with .."},
        {L"C:\\P\\.\\x.dll", "holds ."},
        {L"\\\\.\\C:\\x.dll", "device form"},
        {L"\\\\?\\C:\\x.dll", "raw form"},
        {L"\\??\\C:\\x.dll", "object-manager form"},
        {L"//?/C:/x.dll", "raw form with forward slashes"},
        {L"", "no path"},
    };
    for (const auto& row : rows) {
        for (const int type : {ks::entry_folder, ks::entry_file_first, ks::entry_file_last}) {
            SCOPED_TRACE(std::string(row.why) + ", type " + std::to_string(type));
            uninstall_log_writer writer(log_encoding::utf16);
            writer.add({ks::entry_folder, 0, true, L"C:\\P\\App"});
            try {
                writer.add({type, 0, true, row.path});
                ADD_FAILURE() << "not refused";
            } catch (const ks::log_write_error& e) {
                EXPECT_EQ(std::string(e.what()).rfind("entry 2 ('" + ks::narrow(row.path, CP_UTF8) +
                                                          "'): a path that does not name one place",
                                                      0),
                          0u)
                    << e.what();
            }
        }
    }
    uninstall_log_writer writer(log_encoding::utf16);
    EXPECT_NO_THROW(writer.add({ks::entry_file_first, 0, true, L"\\\\server\\share\\App\\x.dll"}));
    EXPECT_NO_THROW(writer.add({ks::entry_file_first, 0, true, L"C:\\P\\App\\x..y.dll"}));
    EXPECT_NO_THROW(writer.add({ks::entry_registration, 0, true, L""}));
}

} // namespace
