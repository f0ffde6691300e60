/*
 * Checks the wording of log reports without reading a log: each test fills in entries or a report
 * by hand and looks at the text or JSON made from it. The longer outputs are searched for
 * fragments, so other parts of a report may change without failing these tests.
 */
#include "ulog/log_report.h"

#include "support/scoped_application_code.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

TEST(log_report, the_sentence_of_each_action)
{
    const ks::test::scoped_application_code application_code(ks::uninstaller_application_code);
    struct row {
        ks::log_entry entry;
        const wchar_t* text;
    };
    // An entry starts with its type and sub-kind, and both decide the sentence: type 1 with
    // sub-kind 0 is deleted, while type 1 with sub-kind 2 is kept.
    const row rows[] = {
        {{0, 0, true, L"C:\\P\\App"}, L"remove the folder if it is empty"},
        {{1, 0, true, L"C:\\P\\App\\a"}, L"delete the file"},
        {{1, 2, true, L"C:\\P\\App\\k"}, L"keep it (a kept file)"},
        {{3, 3, true, L"C:\\P\\App\\p"}, L"delete it, unless the user keeps private parameters"},
        {{5, 0, true, L""}, L"delete the product's Uninstall subkey \"Tavrel 6\""},
        {{6, 0, true, L""}, L"nothing"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.entry.type);
        EXPECT_EQ(ks::action_text(r.entry), r.text);
    }
}

// A file that could not be read to its end is reported with the Windows error behind it.
TEST(log_report, a_file_that_cannot_be_read)
{
    ks::log_check_report report;
    report.file = L"C:\\P\\App\\Uninstall.ulog";
    report.stop = ks::log_stop{0, ks::log_stop_rule::read_failed, {}};
    // ERROR_LOCK_VIOLATION is 33, the number expected in both outputs below. The system's message
    // after it depends on the Windows language, so the search stops before it.
    report.system_error = ERROR_LOCK_VIOLATION;
    const std::string text = ks::report_text(report);
    EXPECT_NE(text.find("C:\\P\\App\\Uninstall.ulog: a read of the file failed (Windows error 33: "), std::string::npos)
        << text;
    EXPECT_NE(text.find("result: the file cannot be read\n"), std::string::npos) << text;
    const std::string json = ks::report_json(report);
    EXPECT_NE(json.find("\"stop\":{\"line\":0,\"rule\":\"read_failed\","), std::string::npos) << json;
    EXPECT_NE(json.find("\"error\":33,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"exit_code\":2}\n"), std::string::npos) << json;
}

// A path may hold a surrogate that is no half of a pair; the maker sees it as \uD800 rather than as a
// replacement character or nothing.
TEST(log_report, lone_surrogates_are_shown_escaped)
{
    const std::wstring odd =
        std::wstring(L"C:\\P\\App\\x") + static_cast<wchar_t>(0xD800) + L"y" + static_cast<wchar_t>(0xDC01) + L".dll";
    // A proper pair beside the lone halves: U+1F600 must come out as its four UTF-8 bytes F0 9F 98
    // 80, not as two escapes.
    const std::wstring pair = L"C:\\P\\App\\\U0001F600.dll";
    ks::log_check_report report;
    report.entries = {{1, 0, true, odd}, {1, 0, true, pair}};
    const std::string text = ks::report_text(report);
    EXPECT_NE(text.find("delete the file: C:\\P\\App\\x\\uD800y\\uDC01.dll\n"), std::string::npos) << text;
    EXPECT_NE(text.find("delete the file: C:\\P\\App\\\xF0\x9F\x98\x80.dll\n"), std::string::npos) << text;
    const std::string json = ks::report_json(report);
    // In JSON the path's own backslashes are doubled, but the one before uD800 stays single, since
    // there it begins a JSON escape.
    EXPECT_NE(json.find("\"path\":\"C:\\\\P\\\\App\\\\x\\uD800y\\uDC01.dll\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"path\":\"C:\\\\P\\\\App\\\\\xF0\x9F\x98\x80.dll\""), std::string::npos) << json;
}

} // namespace
