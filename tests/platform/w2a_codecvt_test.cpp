#include "platform/w2a_codecvt.h"

#include <gtest/gtest.h>

namespace {

TEST(w2a_codecvt, thread_code_page_of_a_french_thread_locale_is_western_european)
{
    const LCID saved = ::GetThreadLocale();
    ASSERT_TRUE(::SetThreadLocale(MAKELCID(0x040C, SORT_DEFAULT)));
    EXPECT_EQ(ks::details::w2a_codecvt().code_page(), 1252u);
    EXPECT_EQ(ks::widen("C:\\Donn\xE9"
                        "es\\\x80"),
              L"C:\\Donn\u00E9es\\\u20AC");
    EXPECT_EQ(ks::narrow(L"C:\\Donn\u00E9es\\\u20AC"), "C:\\Donn\xE9"
                                                       "es\\\x80");
    ::SetThreadLocale(saved);
}

TEST(w2a_codecvt, double_byte_character_is_never_split)
{
    const ks::details::w2a_codecvt facet(932, MB_PRECOMPOSED, 1);
    // "a", then the two bytes of U+3042, then a lone lead byte waiting for its partner.
    const char bytes[] = "a\x82\xA0\x82";
    wchar_t out[8] = {};
    std::mbstate_t state{};
    const char* from_next = nullptr;
    wchar_t* to_next = nullptr;
    EXPECT_EQ(facet.in(state, bytes, bytes + 4, from_next, out, out + 8, to_next), std::codecvt_base::partial);
    EXPECT_EQ(from_next, bytes + 3);
    EXPECT_EQ(std::wstring(out, to_next), L"a\u3042");

    // Room for one unit only: the conversion stops after whole characters.
    EXPECT_EQ(facet.in(state, bytes, bytes + 3, from_next, out, out + 1, to_next), std::codecvt_base::partial);
    EXPECT_EQ(from_next, bytes + 1);
    EXPECT_EQ(to_next, out + 1);
    EXPECT_EQ(facet.length(state, bytes, bytes + 4, 8), 3);
}

TEST(w2a_codecvt, round_trip_through_utf8)
{
    const std::wstring text = L"Kald\u0131r \u2018%1%\u2019 \U0001F600";
    EXPECT_EQ(ks::widen(ks::narrow(text, CP_UTF8), CP_UTF8), text);
    EXPECT_EQ(ks::widen("", CP_UTF8), L"");
}

// Locale names and abbreviations are plain ASCII; anything else gives no name rather than a guess.
TEST(w2a_codecvt, narrow_ascii_takes_plain_ascii_only)
{
    EXPECT_EQ(ks::narrow_ascii(L"FRA_FRA.1252"), "FRA_FRA.1252");
    EXPECT_EQ(ks::narrow_ascii(L""), "");
    EXPECT_EQ(ks::narrow_ascii(L"Norwegian Bokm\u00E5l"), "");
    EXPECT_EQ(ks::narrow_ascii(L"a\u0080"), "");
}

// Bytes that are not UTF-8 are refused, never turned into U+FFFD.
TEST(w2a_codecvt, utf8_that_is_not_utf8_is_refused)
{
    const struct {
        std::string bytes;
        const char* why;
    } rows[] = {
        {"caf\xE9", "a byte of code page 1252"},     {"a\xC3", "a sequence cut at the end"},
        {"a\xC3(b", "a sequence cut in the middle"}, {"\xC0\xAF", "an overlong form"},
        {"\xED\xA0\x80", "an encoded surrogate"},    {"\xF8\x88\x80\x80\x80", "a five-byte form"},
        {"\xBF", "a stray continuation byte"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(ks::widen(row.bytes, CP_UTF8), L"");
    }
    EXPECT_EQ(ks::widen("caf\xC3\xA9 \xF0\x9F\x98\x80", CP_UTF8), L"caf\u00E9 \U0001F600");
    // Other code pages keep their flags: 1252 maps every byte.
    EXPECT_EQ(ks::widen("caf\xE9", 1252), L"caf\u00E9");
}

} // namespace
