#include "localisation/system_error_text.h"

#include "localisation/string_table.h"
#include "platform/unique_handle.h"

namespace ks {

namespace {

struct system_message {
    unique_hlocal buffer;
    DWORD length = 0;
    DWORD error = ERROR_SUCCESS;
};

system_message format_system_message(DWORD code, LANGID language)
{
    system_message message;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the address of the system's buffer.
    message.length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, language, reinterpret_cast<LPWSTR>(message.buffer.put()), 0, nullptr);
    message.error = message.length == 0 ? ::GetLastError() : ERROR_SUCCESS;
    return message;
}

} // namespace

std::wstring system_error_text(DWORD code, LANGID language)
{
    system_message message = format_system_message(code, language);
    if (message.length == 0 && message.error == ERROR_RESOURCE_LANG_NOT_FOUND) {
        message = format_system_message(code, 0);
    }
    if (message.length != 0 && message.buffer) {
        std::wstring text(static_cast<const wchar_t*>(message.buffer.get()), message.length);
        while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) {
            text.pop_back();
        }
        return text;
    }
    constexpr DWORD general_failure = static_cast<DWORD>(E_FAIL);
    if (code == general_failure) {
        return L"Error";
    }
    return system_error_text(general_failure, language);
}

std::wstring text_or_unknown_error(std::wstring system_text)
{
    if (system_text.empty()) {
        return load_text(text_unknown_error);
    }
    return system_text;
}

} // namespace ks
