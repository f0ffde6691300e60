#include "platform/w2a_codecvt.h"

namespace ks {
namespace details {

namespace {

// CP_THREAD_ACP and CP_ACP are resolved once so that the lead-byte test below sees a real code page.
UINT resolve_code_page(UINT code_page) noexcept
{
    if (code_page == CP_THREAD_ACP) {
        wchar_t buffer[8] = {};
        if (::GetLocaleInfoW(::GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, buffer, 8) > 0) {
            return static_cast<UINT>(std::wcstoul(buffer, nullptr, 10));
        }
        return ::GetACP();
    }
    if (code_page == CP_ACP) {
        return ::GetACP();
    }
    return code_page;
}

bool has_lead_bytes(UINT code_page) noexcept
{
    CPINFO info{};
    return code_page != CP_UTF8 && ::GetCPInfo(code_page, &info) && info.MaxCharSize > 1;
}

} // namespace

w2a_codecvt::w2a_codecvt(UINT code_page, DWORD to_wide_flags, std::size_t refs)
    : std::codecvt<wchar_t, char, std::mbstate_t>(refs), code_page_(resolve_code_page(code_page)),
      to_wide_flags_(code_page_ == CP_UTF8 ? MB_ERR_INVALID_CHARS : to_wide_flags),
      double_byte_(has_lead_bytes(code_page_))
{
}

std::size_t w2a_codecvt::complete_prefix(const char* from, const char* from_end) const noexcept
{
    const std::size_t size = static_cast<std::size_t>(from_end - from);
    if (!double_byte_) {
        return size;
    }
    std::size_t i = 0;
    while (i < size) {
        const std::size_t step = ::IsDBCSLeadByteEx(code_page_, static_cast<BYTE>(from[i])) ? 2 : 1;
        if (i + step > size) {
            break;
        }
        i += step;
    }
    return i;
}

w2a_codecvt::result w2a_codecvt::do_in(state_type&, const char* from, const char* from_end, const char*& from_next,
                                       wchar_t* to, wchar_t* to_end, wchar_t*& to_next) const
{
    from_next = from;
    to_next = to;
    const std::size_t whole = complete_prefix(from, from_end);
    if (whole == 0) {
        return from == from_end ? ok : partial;
    }
    const int space = static_cast<int>(to_end - to);
    const int written = ::MultiByteToWideChar(code_page_, to_wide_flags_, from, static_cast<int>(whole), to, space);
    if (written > 0) {
        from_next = from + whole;
        to_next = to + written;
        return from_next == from_end ? ok : partial;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return error;
    }
    // Not enough room for everything: convert character by character as far as it goes.
    while (from_next < from + whole) {
        const int step = double_byte_ && ::IsDBCSLeadByteEx(code_page_, static_cast<BYTE>(*from_next)) ? 2 : 1;
        wchar_t unit[2];
        const int n = ::MultiByteToWideChar(code_page_, to_wide_flags_, from_next, step, unit, 2);
        if (n <= 0) {
            return error;
        }
        if (to_end - to_next < n) {
            return partial;
        }
        for (int k = 0; k < n; ++k) {
            *to_next++ = unit[k];
        }
        from_next += step;
    }
    return partial;
}

w2a_codecvt::result w2a_codecvt::do_out(state_type&, const wchar_t* from, const wchar_t* from_end,
                                        const wchar_t*& from_next, char* to, char* to_end, char*& to_next) const
{
    from_next = from;
    to_next = to;
    std::size_t whole = static_cast<std::size_t>(from_end - from);
    // A high surrogate at the end waits for its partner.
    if (whole > 0 && from[whole - 1] >= 0xD800 && from[whole - 1] <= 0xDBFF) {
        --whole;
    }
    if (whole == 0) {
        return from == from_end ? ok : partial;
    }
    const int written = ::WideCharToMultiByte(code_page_, 0, from, static_cast<int>(whole), to,
                                              static_cast<int>(to_end - to), nullptr, nullptr);
    if (written > 0) {
        from_next = from + whole;
        to_next = to + written;
        return from_next == from_end ? ok : partial;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return error;
    }
    while (from_next < from + whole) {
        const int step = (*from_next >= 0xD800 && *from_next <= 0xDBFF && from_next + 1 < from + whole) ? 2 : 1;
        char bytes[8];
        const int n = ::WideCharToMultiByte(code_page_, 0, from_next, step, bytes, 8, nullptr, nullptr);
        if (n <= 0) {
            return error;
        }
        if (to_end - to_next < n) {
            return partial;
        }
        for (int k = 0; k < n; ++k) {
            *to_next++ = bytes[k];
        }
        from_next += step;
    }
    return partial;
}

w2a_codecvt::result w2a_codecvt::do_unshift(state_type&, char* to, char*, char*& to_next) const
{
    to_next = to;
    return noconv;
}

int w2a_codecvt::do_encoding() const noexcept
{
    return double_byte_ || code_page_ == CP_UTF8 ? 0 : 1;
}

bool w2a_codecvt::do_always_noconv() const noexcept
{
    return false;
}

int w2a_codecvt::do_length(state_type&, const char* from, const char* from_end, std::size_t max) const
{
    const char* p = from;
    std::size_t produced = 0;
    while (p < from_end && produced < max) {
        const std::ptrdiff_t step = double_byte_ && ::IsDBCSLeadByteEx(code_page_, static_cast<BYTE>(*p)) ? 2 : 1;
        if (p + step > from_end) {
            break;
        }
        p += step;
        ++produced;
    }
    return static_cast<int>(p - from);
}

int w2a_codecvt::do_max_length() const noexcept
{
    return code_page_ == CP_UTF8 ? 4 : (double_byte_ ? 2 : 1);
}

} // namespace details

std::wstring widen(std::string_view text, UINT code_page)
{
    if (text.empty()) {
        return {};
    }
    const details::w2a_codecvt facet(code_page, MB_PRECOMPOSED, 1);
    // UTF-8 may expand a byte into one unit at most; so may every ANSI code page.
    std::wstring result(text.size(), L'\0');
    std::mbstate_t state{};
    const char* from_next = nullptr;
    wchar_t* to_next = nullptr;
    const auto r = facet.in(state, text.data(), text.data() + text.size(), from_next, result.data(),
                            result.data() + result.size(), to_next);
    if (r == std::codecvt_base::error || from_next != text.data() + text.size()) {
        return {};
    }
    result.resize(static_cast<std::size_t>(to_next - result.data()));
    return result;
}

std::string narrow_ascii(std::wstring_view text)
{
    std::string narrowed;
    for (const wchar_t c : text) {
        if (c >= 0x80) {
            return {};
        }
        narrowed += static_cast<char>(c);
    }
    return narrowed;
}

std::string narrow(std::wstring_view text, UINT code_page)
{
    if (text.empty()) {
        return {};
    }
    const details::w2a_codecvt facet(code_page, MB_PRECOMPOSED, 1);
    // Room for what the system says the text takes; the facet then converts, or refuses, the text.
    const int needed = ::WideCharToMultiByte(facet.code_page(), 0, text.data(), static_cast<int>(text.size()), nullptr,
                                             0, nullptr, nullptr);
    if (needed <= 0) {
        return {};
    }
    std::string result(static_cast<std::size_t>(needed), '\0');
    std::mbstate_t state{};
    const wchar_t* from_next = nullptr;
    char* to_next = nullptr;
    const auto r = facet.out(state, text.data(), text.data() + text.size(), from_next, result.data(),
                             result.data() + result.size(), to_next);
    if (r == std::codecvt_base::error || from_next != text.data() + text.size()) {
        return {};
    }
    result.resize(static_cast<std::size_t>(to_next - result.data()));
    return result;
}

} // namespace ks
