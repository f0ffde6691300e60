#pragma once

#include <windows.h>

#include <cwchar>
#include <locale>
#include <string>
#include <string_view>

namespace ks {
namespace details {

// The program's one conversion between 8-bit text and UTF-16: a standard conversion facet over
// MultiByteToWideChar / WideCharToMultiByte in a Windows code page (the thread's ANSI code page by
// default). A double-byte character is never split between two calls. UTF-8 is read strictly: bytes
// that are not UTF-8 (a stray byte, an overlong or cut sequence, an encoded surrogate) are an error,
// never U+FFFD, and the flags passed for other code pages do not apply to it.
class w2a_codecvt : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
    explicit w2a_codecvt(UINT code_page = CP_THREAD_ACP, DWORD to_wide_flags = MB_PRECOMPOSED, std::size_t refs = 0);
    ~w2a_codecvt() override = default;

    UINT code_page() const noexcept { return code_page_; }

protected:
    result do_out(state_type& state, const wchar_t* from, const wchar_t* from_end, const wchar_t*& from_next, char* to,
                  char* to_end, char*& to_next) const override;
    result do_in(state_type& state, const char* from, const char* from_end, const char*& from_next, wchar_t* to,
                 wchar_t* to_end, wchar_t*& to_next) const override;
    result do_unshift(state_type& state, char* to, char* to_end, char*& to_next) const override;
    int do_encoding() const noexcept override;
    bool do_always_noconv() const noexcept override;
    int do_length(state_type& state, const char* from, const char* from_end, std::size_t max) const override;
    int do_max_length() const noexcept override;

private:
    std::size_t complete_prefix(const char* from, const char* from_end) const noexcept;

    UINT code_page_;
    DWORD to_wide_flags_;
    bool double_byte_;
};

} // namespace details

// Whole-text conversions through the facet; both give an empty text when the conversion fails.
std::wstring widen(std::string_view text, UINT code_page = CP_THREAD_ACP);
std::string narrow(std::wstring_view text, UINT code_page = CP_THREAD_ACP);

// The text in 8-bit characters when it is plain ASCII (locale names, abbreviations), empty otherwise.
std::string narrow_ascii(std::wstring_view text);

} // namespace ks
