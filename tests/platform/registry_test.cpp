/*
 * Checks how text and DWORD values are read from a machine key, and how an absent value is told
 * from one that is malformed or unreadable. A table of raw values is run twice, once directly
 * through the conversion and once after being stored in the registry. An absent or unsuitable
 * value gives nullopt, while a DWORD of the wrong size or a refused read throws a system_error
 * with the Windows code.
 */
#include "platform/registry.h"

#include "support/registry_sandbox.h"

#include <gtest/gtest.h>

namespace {

using ks::test::registry_sandbox;

const std::wstring sandbox_key = L"Software\\KsTests\\Registry";

class registry_test : public ::testing::Test {
protected:
    registry_sandbox sandbox{{L"Software\\KsTests"}};

    // Works only after a test has written something under sandbox_key, since opening an absent key
    // gives an empty handle.
    ks::unique_hkey open() const
    {
        ks::unique_hkey key = ks::open_machine_key(sandbox_key);
        EXPECT_TRUE(key);
        return key;
    }
};

TEST_F(registry_test, absent_key_is_not_an_error)
{
    EXPECT_FALSE(ks::open_machine_key(L"Software\\KsTests\\Nowhere"));
}

// The byte count includes the terminator only on request: "abc" gives 8 bytes with it and 6
// without.
std::string utf16(const std::wstring& text, bool terminate)
{
    std::string bytes(reinterpret_cast<const char*>(text.c_str()), text.size() * 2);
    if (terminate) {
        bytes.append(2, '\0');
    }
    return bytes;
}

// In expected, nullopt means that the data is not acceptable text; an empty string is a valid
// result of its own.
struct text_row {
    const wchar_t* name;
    DWORD type;
    std::string bytes;
    std::optional<std::wstring> expected;
};

// Zero bytes and a lone terminator both read as empty text. The odd-sized row has 8 good bytes and
// one more, 9 in all, and is refused whole. The REG_EXPAND_SZ row comes back with its variable
// unexpanded.
const text_row text_rows[] = {
    {L"plain", REG_SZ, utf16(L"C:\\P\\App", true), std::wstring(L"C:\\P\\App")},
    {L"expand", REG_EXPAND_SZ, utf16(L"%SystemRoot%\\x", true), std::wstring(L"%SystemRoot%\\x")},
    {L"empty", REG_SZ, std::string(), std::wstring()},
    {L"only zero", REG_SZ, utf16(L"", true), std::wstring()},
    {L"odd size", REG_SZ, utf16(L"abc", true) + "x", std::nullopt},
    {L"no terminator", REG_SZ, utf16(L"abc", false), std::nullopt},
    {L"wrong type", REG_BINARY, utf16(L"abc", true), std::nullopt},
    {L"number", REG_DWORD, std::string(4, '\1'), std::nullopt},
};

TEST(registry_data, text_rules_over_raw_data)
{
    for (const text_row& r : text_rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(r.name)));
        EXPECT_EQ(ks::text_from_value_data(r.type, reinterpret_cast<const BYTE*>(r.bytes.data()),
                                           static_cast<DWORD>(r.bytes.size())),
                  r.expected);
    }
}

// The same rows through the real registry. Wine reports room for a terminator that a REG_SZ value was
// stored without, so that one row is only checked over raw data above.
TEST_F(registry_test, text_values_follow_the_reading_rules)
{
    for (const text_row& r : text_rows) {
        registry_sandbox::set_value(sandbox_key, r.name, r.type, r.bytes.data(), static_cast<DWORD>(r.bytes.size()));
    }
    const ks::unique_hkey key = open();
    for (const text_row& r : text_rows) {
        if (std::wstring(r.name) == L"no terminator") {
            continue;
        }
        SCOPED_TRACE(testing::PrintToString(std::wstring(r.name)));
        EXPECT_EQ(ks::read_text_value(key.get(), r.name), r.expected);
    }
    EXPECT_EQ(ks::read_text_value(key.get(), L"missing"), std::nullopt);
}

TEST_F(registry_test, dword_values)
{
    registry_sandbox::set_dword(sandbox_key, L"four", 2);
    const std::string eight(8, '\0');
    // The type is right and only the size is wrong, 8 or 2 bytes where a DWORD has 4. That throws,
    // whereas the REG_SZ value below merely gives nullopt.
    registry_sandbox::set_value(sandbox_key, L"eight", REG_DWORD, eight.data(), 8);
    registry_sandbox::set_value(sandbox_key, L"two", REG_DWORD, eight.data(), 2);
    registry_sandbox::set_text(sandbox_key, L"text", L"2");
    const ks::unique_hkey key = open();
    EXPECT_EQ(ks::read_dword_value(key.get(), L"four"), 2u);
    EXPECT_EQ(ks::read_dword_value(key.get(), L"text"), std::nullopt);
    EXPECT_EQ(ks::read_dword_value(key.get(), L"missing"), std::nullopt);
    for (const wchar_t* name : {L"eight", L"two"}) {
        try {
            ks::read_dword_value(key.get(), name);
            ADD_FAILURE() << "no error for a REG_DWORD of the wrong size";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ERROR_INVALID_DATA);
        }
    }
}

// A key whose access list grants nothing exists, opens with MAXIMUM_ALLOWED but cannot be read: that
// is an error carrying the Windows code, not an absent value.
TEST_F(registry_test, unreadable_key_raises_the_windows_code)
{
    // The value has to be stored before access is denied, so that the later failure cannot be
    // taken for a missing value.
    registry_sandbox::set_text(sandbox_key, L"v", L"x");
    registry_sandbox::deny_all_access(sandbox_key);
    const ks::unique_hkey key = ks::open_machine_key(sandbox_key);
    ASSERT_TRUE(key);
    try {
        ks::read_text_value(key.get(), L"v");
        ADD_FAILURE() << "no error for a value that cannot be read";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_ACCESS_DENIED);
    }
}

} // namespace
