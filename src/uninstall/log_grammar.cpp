/*
 * Interprets an uninstall log one line at a time. Each raw line is stripped of trailing white
 * space and counted, then goes either to the header rules, chosen by its line number, or to the
 * entry parser. Lines must therefore be applied in file order, none left out, to one interpreter.
 * Entries are refused until the version line has been accepted. The small parsers share a position
 * that they move forward past what they have read.
 */
#include "uninstall/log_grammar.h"

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <climits>
#include <string>
#include <vector>

namespace ks {

namespace details {

namespace {

const std::wstring_view version_keyword = L"Uninstall Log File v";
const std::wstring_view title_keyword = L"Install";
const std::wstring_view title_end = L"--";
const std::wstring_view install_path_keyword = L"Install Path : ";
const std::wstring_view shortcut_path_keyword = L"Shortcut Path : ";

// White space as the Windows character classification has it (CT_CTYPE1 space or blank). The
// classification of every UTF-16 code unit is asked for once, in one call.
class white_space_table {
public:
    white_space_table()
    {
        // One element for each UTF-16 code unit, its value equal to its index, so that types[i]
        // answers for character i.
        std::vector<wchar_t> all(0x10000);
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = static_cast<wchar_t>(i);
        }
        std::vector<WORD> types(all.size());
        if (::GetStringTypeW(CT_CTYPE1, all.data(), static_cast<int>(all.size()), types.data())) {
            for (std::size_t i = 0; i < types.size(); ++i) {
                white_[i] = (types[i] & (C1_SPACE | C1_BLANK)) != 0;
            }
        } else {
            // If the system call fails, the six ASCII white space characters still count, and
            // parsing goes on.
            for (const wchar_t c : {L' ', L'\t', L'\n', L'\v', L'\f', L'\r'}) {
                white_[static_cast<std::size_t>(c)] = true;
            }
        }
    }
    bool operator()(wchar_t c) const noexcept { return white_[static_cast<std::size_t>(c)]; }

private:
    std::bitset<0x10000> white_;
};

const white_space_table& white_space()
{
    // Built at the first use and shared from then on; initialisation of a local static is
    // thread-safe.
    static const white_space_table table;
    return table;
}

bool is_white(wchar_t c)
{
    return white_space()(c);
}

std::wstring_view trim_right(std::wstring_view text)
{
    std::size_t end = text.size();
    while (end > 0 && is_white(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

std::wstring_view trim_left(std::wstring_view text)
{
    std::size_t begin = 0;
    while (begin < text.size() && is_white(text[begin])) {
        ++begin;
    }
    return text.substr(begin);
}

std::wstring_view trim(std::wstring_view text)
{
    return trim_left(trim_right(text));
}

void skip_white(std::wstring_view text, std::size_t& at)
{
    while (at < text.size() && is_white(text[at])) {
        ++at;
    }
}

int digit_value(wchar_t c, int base)
{
    int value = -1;
    if (c >= L'0' && c <= L'9') {
        value = c - L'0';
    } else if (c >= L'a' && c <= L'f') {
        value = c - L'a' + 10;
    } else if (c >= L'A' && c <= L'F') {
        value = c - L'A' + 10;
    }
    // A digit too large for the base is no digit: "A" is 10 in base 16, but -1 in base 10, which
    // ends the number there.
    return value < base ? value : -1;
}

// Formatted integer input: leading white space, an optional sign, in base 16 an optional "0x" or "0X"
// prefix, then at least one digit. A value that does not fit an int fails.
bool parse_int(std::wstring_view text, std::size_t& at, int base, int& value)
{
    skip_white(text, at);
    std::size_t i = at;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // A prefix needs digits after it: "0x" alone is no number.
    if (base == 16 && i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        i += 2;
    }
    bool any_digit = false;
    long long magnitude = 0;
    // The negative limit is one larger, 2147483648 against 2147483647, so that INT_MIN can be
    // read. It is negated as a long long because the result does not fit an int.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; i < text.size(); ++i) {
        const int digit = digit_value(text[i], base);
        if (digit < 0) {
            break;
        }
        any_digit = true;
        magnitude = magnitude * base + digit;
        // Checked after every digit, so magnitude is at most 2147483648 before the next
        // multiplication and cannot overflow a long long, however many digits follow.
        if (magnitude > limit) {
            return false;
        }
    }
    if (!any_digit) {
        return false;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    // Moved past the number only on success; after a failure the position stands behind the
    // leading white space.
    at = i;
    return true;
}

bool expect_char(std::wstring_view text, std::size_t& at, wchar_t c)
{
    skip_white(text, at);
    if (at >= text.size() || text[at] != c) {
        return false;
    }
    ++at;
    return true;
}

// An entry line: sequence ':' code ':' flag "--" path, white space allowed before each item.
bool parse_entry(std::wstring_view text, log_entry& entry)
{
    std::size_t at = 0;
    int sequence = 0;
    if (!parse_int(text, at, 10, sequence) || sequence < 0) {
        return false;
    }
    if (!expect_char(text, at, L':')) {
        return false;
    }
    int code = 0;
    // The upper bound keeps the type, the high byte, within 0 to 6, the types that log_entry.h
    // names.
    if (!parse_int(text, at, 16, code) || code < 0 || code > 0x6FF) {
        return false;
    }
    if (!expect_char(text, at, L':')) {
        return false;
    }
    skip_white(text, at);
    if (at >= text.size() || (text[at] != L'0' && text[at] != L'1')) {
        return false;
    }
    entry.flag = text[at] == L'1';
    ++at;
    skip_white(text, at);
    const std::size_t token = at;
    while (at < text.size() && !is_white(text[at])) {
        ++at;
    }
    // The token runs to the next white space, so a path written directly after the dashes, as in
    // "--C:\a", makes the entry malformed.
    if (text.substr(token, at - token) != L"--") {
        return false;
    }
    entry.type = code >> 8;
    const int low = code & 0xFF;
    // Code 1FF gives type 1 and sub-kind -1; code 103 gives type 1 and sub-kind 3.
    entry.sub_kind = low == 0xFF ? -1 : low;
    if (entry.type != entry_registration && entry.type != entry_inert) {
        // White space inside the path is kept, and nothing here demands a path: a folder or file
        // entry that ends after the dashes is accepted with an empty one.
        entry.path.assign(trim_left(text.substr(at)));
    }
    return true;
}

// The text with its first occurrence of a keyword taken out; false when the keyword is not there.
bool remove_first(std::wstring_view text, std::wstring_view keyword, std::wstring& rest)
{
    const std::size_t found = text.find(keyword);
    if (found == std::wstring_view::npos) {
        return false;
    }
    rest.assign(text.substr(0, found));
    rest.append(text.substr(found + keyword.size()));
    return true;
}

// The keyword must open the header: text before it ("//1 Uninstall Log File v2" included) would
// otherwise be read as the version once the keyword is taken out.
bool is_version_one(std::wstring_view header)
{
    if (header.substr(0, version_keyword.size()) != version_keyword) {
        return false;
    }
    const std::wstring rest(header.substr(version_keyword.size()));
    std::size_t at = 0;
    int version = 0;
    // Text after the number is not looked at: "v1 x" is accepted as version 1, while "v12" reads
    // as 12 and is refused.
    return parse_int(rest, at, 10, version) && version == 1;
}

// Header lines 3 and 4: false when the keyword is missing; otherwise the folder as the line names it.
bool read_folder_header(std::wstring_view header, std::wstring_view keyword, std::wstring& folder)
{
    std::wstring rest;
    if (!remove_first(header, keyword, rest)) {
        return false;
    }
    folder.assign(trim(rest));
    return true;
}

} // namespace

bool is_log_white_space(wchar_t c)
{
    return is_white(c);
}

bool line_interpreter::apply(std::wstring_view raw, log_line_content& content)
{
    // Set before anything can fail, so a refused line leaves kind nothing, even though
    // content.entry may be partly filled by then.
    content.what = log_line_content::kind::nothing;
    const std::wstring_view text = trim_right(raw);
    // Entry lines advance the number as well, so a header is recognised by its place in the file
    // and not by its place among the headers.
    const int number = number_++;
    if (text.size() >= 2 && text[0] == L'/' && text[1] == L'/') {
        // A line of slashes alone gives npos, which min turns into the text's length; the header
        // is then empty and substr does not throw.
        const std::size_t after_slashes = std::min(text.find_first_not_of(L'/'), text.size());
        return apply_header(number, trim_left(text.substr(after_slashes)), content);
    }
    if (!version_accepted_) {
        return fail(log_stop_rule::no_version_line);
    }
    if (text.empty()) {
        return fail(log_stop_rule::blank_line);
    }
    content.entry = log_entry{};
    if (!parse_entry(text, content.entry)) {
        return fail(log_stop_rule::malformed_entry);
    }
    content.what = log_line_content::kind::entry;
    return true;
}

bool line_interpreter::apply_header(int number, std::wstring_view header, log_line_content& content)
{
    switch (number) {
    case 0:
        // The only place in this file that sets the flag, so a version line further down cannot
        // make up for a bad first line.
        version_accepted_ = is_version_one(header);
        return version_accepted_ || fail(log_stop_rule::bad_version_line);
    case 2: {
        std::wstring rest;
        if (!remove_first(header, title_keyword, rest)) {
            return fail(log_stop_rule::missing_title_keyword);
        }
        // "Install Foo -- x" loses the keyword and is cut at the dashes, which leaves "Foo".
        // Without dashes find returns npos and the whole rest is the title.
        content.text.assign(trim(std::wstring_view(rest).substr(0, rest.find(title_end))));
        content.what = log_line_content::kind::title;
        return true;
    }
    case 3:
        if (!read_folder_header(header, install_path_keyword, content.text)) {
            return fail(log_stop_rule::missing_install_path_keyword);
        }
        content.what = log_line_content::kind::install_folder;
        return true;
    case 4:
        if (!read_folder_header(header, shortcut_path_keyword, content.text)) {
            return fail(log_stop_rule::missing_shortcut_path_keyword);
        }
        content.what = log_line_content::kind::shortcut_folder;
        return true;
    // Number 1 and the numbers above 4 carry no header meaning: such a line is accepted with kind
    // nothing, so slash lines may stand between entries.
    default:
        return true;
    }
}

} // namespace details

} // namespace ks
