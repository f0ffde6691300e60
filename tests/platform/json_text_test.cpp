#include "platform/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct escape_case {
    const char* name;
    std::wstring text;
    std::string json;
};

class json_string_test : public ::testing::TestWithParam<escape_case> {};

TEST_P(json_string_test, escapes_exactly)
{
    EXPECT_EQ(ks::json_string(std::wstring_view(GetParam().text)), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    json_text, json_string_test,
    ::testing::Values(escape_case{"empty", L"", "\"\""},
                      escape_case{"path", L"C:\\Program Files\\a \"b\".txt",
                                  "\"C:\\\\Program Files\\\\a \\\"b\\\".txt\""},
                      escape_case{"controls", L"a\nb\rc\td\x01\x1F", "\"a\\nb\\rc\\td\\u0001\\u001F\""},
                      escape_case{"two_and_three_bytes", L"\u00e9\u2013\u20ac", "\"\xC3\xA9\xE2\x80\x93\xE2\x82\xAC\""},
                      escape_case{"surrogate_pair", L"\xD83D\xDE00", "\"\xF0\x9F\x98\x80\""},
                      escape_case{"lone_high", L"a\xD800z", "\"a\\uD800z\""},
                      escape_case{"lone_low", L"\xDC00", "\"\\uDC00\""},
                      escape_case{"high_at_the_end", L"x\xDBFF", "\"x\\uDBFF\""},
                      escape_case{"two_highs", L"\xD800\xD83D\xDE00", "\"\\uD800\xF0\x9F\x98\x80\""},
                      escape_case{"delete_stays", L"\x7F", "\"\x7F\""}),
    [](const ::testing::TestParamInfo<escape_case>& info) { return std::string(info.param.name); });

TEST(json_object, members_in_order)
{
    ks::json_object inner;
    inner.add("n", 7).add_null("none");
    ks::json_object line;
    line.add_ascii("record", "entry")
        .add("path", L"C:\\x")
        .add("yes", true)
        .add("no", false)
        .add("error", static_cast<unsigned long>(4395))
        .add("negative", -11)
        .add("inner", inner);
    EXPECT_EQ(line.text(), "{\"record\":\"entry\",\"path\":\"C:\\\\x\",\"yes\":true,\"no\":false,\"error\":4395,"
                           "\"negative\":-11,\"inner\":{\"n\":7,\"none\":null}}");
    EXPECT_EQ(ks::json_object().text(), "{}");
}

} // namespace
