#include "localisation/system_error_text.h"

#include "localisation/language.h"
#include "platform/unique_handle.h"

#include <gtest/gtest.h>

namespace {

constexpr LANGID english = 0x0409;
constexpr LANGID french = 0x040C;
constexpr LANGID german = 0x0407;
// A language the system has no message texts in.
constexpr LANGID vietnamese = 0x042A;
// A code no message table holds.
constexpr DWORD unknown_code = 0x12345678;

std::wstring raw_system_text(DWORD code, LANGID language)
{
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, language, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    const ks::unique_hlocal owner(buffer);
    return length ? std::wstring(buffer, length) : std::wstring();
}

struct text_row {
    DWORD code;
    LANGID language;
    const wchar_t* expected;
};

const text_row text_rows[] = {
    {ERROR_FILE_NOT_FOUND, english, L"File not found."},
    {ERROR_FILE_NOT_FOUND, french, L"Fichier introuvable."},
    {ERROR_ACCESS_DENIED, german, L"Zugriff verweigert."},
    {ERROR_BUSY, french, L"Ressource en cours d'utilisation."},
    {static_cast<DWORD>(E_FAIL), english, L"Call failed."},
    // Not found in the language: asked again in the system's choice.
    {ERROR_ACCESS_DENIED, vietnamese, L"Access denied."},
    // Unknown: the text of the general failure, in the same language.
    {unknown_code, english, L"Call failed."},
    {unknown_code, german, L"Aufruf fehlgeschlagen."},
    {unknown_code, vietnamese, L"Call failed."},
    // Insertion sequences stay as they are.
    {ERROR_MR_MID_NOT_FOUND, english, L"Message 0x%1 not found in file %2."},
};

TEST(system_error_text, texts_of_the_system_in_the_asked_language)
{
    for (const text_row& row : text_rows) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << row.code << ", language " << row.language);
        EXPECT_EQ(ks::system_error_text(row.code, row.language), row.expected);
    }
}

TEST(system_error_text, trailing_line_breaks_are_removed)
{
    // The system's own text ends with a line break; ours does not.
    ASSERT_EQ(raw_system_text(ERROR_FILE_NOT_FOUND, english), L"File not found.\r\n");
    EXPECT_EQ(ks::system_error_text(ERROR_FILE_NOT_FOUND, english), L"File not found.");
    ASSERT_EQ(raw_system_text(static_cast<DWORD>(E_FAIL), french), L"\u00C9chec de l'appel.\r\n");
    EXPECT_EQ(ks::system_error_text(unknown_code, french), L"\u00C9chec de l'appel.");
}

TEST(system_error_text, an_empty_system_text_becomes_the_unknown_error_text)
{
    ks::set_language(ks::lang_english);
    EXPECT_EQ(ks::text_or_unknown_error(L""), L"An unknown error has occurred.");
    EXPECT_EQ(ks::text_or_unknown_error(L"Call failed."), L"Call failed.");
    ks::set_language(ks::lang_german);
    EXPECT_EQ(ks::text_or_unknown_error(L""), L"Ein unerwarteter Fehler ist aufgetreten.");
    ks::set_language(ks::lang_french);
}

} // namespace
