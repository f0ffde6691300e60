#pragma once

#include <windows.h>

#include <string>

namespace ks {

// The system's message for a Windows error code or result code in a Windows language (0: the system's
// own choice; a language the system has no texts in is retried with 0), without trailing line breaks.
// A code the system does not know gives the system's text for E_FAIL, or "Error" when even that is
// missing.
std::wstring system_error_text(DWORD code, LANGID language);

// The text show_system_error puts in its box: the system's text, or "An unknown error has occurred."
// (text 1109) in the current language when the system's text is empty.
std::wstring text_or_unknown_error(std::wstring system_text);

} // namespace ks
