#include "uninstall/uninstall_log.h"

#include "localisation/language.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"

#include <shlwapi.h>

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace ks {

namespace details {

namespace {

// The line buffer holds the line, its line feed and a terminating zero; in UTF-16 the first line also
// holds the byte-order mark.
constexpr std::size_t max_8bit_line = log_line_buffer_size - 2;
constexpr std::size_t max_utf16_line = log_line_buffer_size / 2 - 2;
constexpr std::size_t max_utf16_first_line = max_utf16_line - 1;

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
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; i < text.size(); ++i) {
        const int digit = digit_value(text[i], base);
        if (digit < 0) {
            break;
        }
        any_digit = true;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) {
            return false;
        }
    }
    if (!any_digit) {
        return false;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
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
    if (text.substr(token, at - token) != L"--") {
        return false;
    }
    entry.type = code >> 8;
    const int low = code & 0xFF;
    entry.sub_kind = low == 0xFF ? -1 : low;
    if (entry.type != entry_registration && entry.type != entry_inert) {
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
    return parse_int(rest, at, 10, version) && version == 1;
}

// Header lines 3 and 4: false when the keyword is missing. The folder is kept only if it exists.
bool read_folder_header(std::wstring_view header, std::wstring_view keyword, std::wstring& folder)
{
    std::wstring rest;
    if (!remove_first(header, keyword, rest)) {
        return false;
    }
    const std::wstring candidate(trim(rest));
    if (!candidate.empty() && ::PathIsDirectoryW(candidate.c_str())) {
        folder = candidate;
    }
    return true;
}

// Reads the file in calls of a chosen size. After a failing call it retries one byte at a time, so
// that reading stops at exactly the byte where a reader of one byte per call would stop.
class byte_source {
public:
    byte_source(HANDLE file, DWORD block_size, file_reader read)
        : file_(file), read_(read), block_size_(std::max<DWORD>(block_size, 1)), buffer_(block_size_ + 2)
    {
    }

    const char* begin() const noexcept { return buffer_.data() + begin_; }
    const char* end() const noexcept { return buffer_.data() + end_; }
    std::size_t available() const noexcept { return end_ - begin_; }
    void consume(std::size_t count) noexcept { begin_ += count; }
    bool failed() const noexcept { return failed_; }

    // Appends bytes after the unread ones. False at the end of the file and after a failing read.
    bool fill()
    {
        if (failed_) {
            return false;
        }
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(block_size_, buffer_.size() - end_));
        DWORD read = 0;
        if (!read_(file_, buffer_.data() + end_, wanted, &read, nullptr)) {
            if (wanted == 1) {
                failed_ = true;
                return false;
            }
            block_size_ = 1;
            wanted = 1;
            read = 0;
            if (!read_(file_, buffer_.data() + end_, wanted, &read, nullptr)) {
                failed_ = true;
                return false;
            }
        }
        end_ += read;
        return read > 0;
    }

private:
    HANDLE file_;
    file_reader read_;
    DWORD block_size_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
};

enum class line_status { line, last_line, too_long, read_failed };

// One 8-bit line without its line feed.
line_status read_8bit_line(byte_source& source, std::string& line)
{
    line.clear();
    for (;;) {
        if (source.available() == 0 && !source.fill()) {
            return source.failed() ? line_status::read_failed : line_status::last_line;
        }
        const char* from = source.begin();
        const char* feed = static_cast<const char*>(std::memchr(from, '\n', source.available()));
        const std::size_t count = static_cast<std::size_t>((feed ? feed : source.end()) - from);
        if (line.size() + count > max_8bit_line) {
            return line_status::too_long;
        }
        line.append(from, count);
        source.consume(count + (feed ? 1 : 0));
        if (feed) {
            return line_status::line;
        }
    }
}

// One UTF-16 line without its line feed. A lone byte at the end of the file becomes a code unit whose
// high byte is zero, as it would stand in the zeroed line buffer.
line_status read_utf16_line(byte_source& source, std::wstring& line, std::size_t max_units)
{
    line.clear();
    for (;;) {
        if (source.available() < 2) {
            const bool more = source.fill();
            if (source.failed()) {
                return line_status::read_failed;
            }
            if (!more) {
                if (source.available() == 0) {
                    return line_status::last_line;
                }
                if (line.size() + 1 > max_units) {
                    return line_status::too_long;
                }
                line.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*source.begin())));
                source.consume(1);
                return line_status::last_line;
            }
            continue;
        }
        const unsigned char* from = reinterpret_cast<const unsigned char*>(source.begin());
        const std::size_t units = source.available() / 2;
        std::size_t i = 0;
        while (i < units && !(from[2 * i] == 0x0A && from[2 * i + 1] == 0)) {
            ++i;
        }
        if (line.size() + i > max_units) {
            return line_status::too_long;
        }
        const std::size_t old_size = line.size();
        line.resize(old_size + i);
        std::memcpy(&line[old_size], from, i * 2);
        if (i < units) {
            source.consume(2 * i + 2);
            return line_status::line;
        }
        source.consume(2 * i);
    }
}

// Applies one line of text; false ends reading.
class line_interpreter {
public:
    explicit line_interpreter(uninstall_log& log) : log_(log) {}

    bool apply(std::wstring_view raw)
    {
        const std::wstring_view text = trim_right(raw);
        const int number = number_++;
        if (text.size() >= 2 && text[0] == L'/' && text[1] == L'/') {
            const std::size_t after_slashes = std::min(text.find_first_not_of(L'/'), text.size());
            return apply_header(number, trim_left(text.substr(after_slashes)));
        }
        if (!version_accepted_) {
            return false;
        }
        log_entry entry;
        if (text.empty() || !parse_entry(text, entry)) {
            return false;
        }
        log_.entries.push_back(std::move(entry));
        return true;
    }

private:
    bool apply_header(int number, std::wstring_view header)
    {
        switch (number) {
        case 0:
            version_accepted_ = is_version_one(header);
            return version_accepted_;
        case 2: {
            std::wstring rest;
            if (!remove_first(header, title_keyword, rest)) {
                return false;
            }
            log_.install_title.assign(trim(std::wstring_view(rest).substr(0, rest.find(title_end))));
            return true;
        }
        case 3:
            return read_folder_header(header, install_path_keyword, log_.install_folder);
        case 4:
            return read_folder_header(header, shortcut_path_keyword, log_.shortcut_folder);
        default:
            return true;
        }
    }

    uninstall_log& log_;
    int number_ = 0;
    bool version_accepted_ = false;
};

// Converts 8-bit bytes up to the first zero byte; an empty result when the conversion fails.
void convert_8bit(const w2a_codecvt& facet, const std::string& bytes, std::wstring& text)
{
    const std::size_t length = std::min(bytes.size(), std::strlen(bytes.c_str()));
    text.resize(length);
    if (length == 0) {
        return;
    }
    std::mbstate_t state{};
    const char* from_next = nullptr;
    wchar_t* to_next = nullptr;
    const auto result = facet.in(state, bytes.data(), bytes.data() + length, from_next, text.data(),
                                 text.data() + text.size(), to_next);
    if (result == std::codecvt_base::error || from_next != bytes.data() + length) {
        text.clear();
        return;
    }
    text.resize(static_cast<std::size_t>(to_next - text.data()));
}

} // namespace

void read_log(uninstall_log& log, const std::wstring& path, DWORD block_size, file_reader read)
{
    log.install_folder.clear();
    log.shortcut_folder.clear();
    if (path.empty()) {
        return;
    }
    // The thread locale, and with it the 8-bit code page, is the language object's.
    current_language();
    const unique_file file(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        return;
    }
    byte_source source(file.get(), block_size, read);
    while (source.available() < 2 && source.fill()) {
    }
    if (source.failed()) {
        return;
    }
    const bool utf16 = source.available() >= 2 && static_cast<unsigned char>(source.begin()[0]) == 0xFF &&
                       static_cast<unsigned char>(source.begin()[1]) == 0xFE;
    if (utf16) {
        source.consume(2);
    }

    line_interpreter interpreter(log);
    std::unique_ptr<w2a_codecvt> facet;
    if (!utf16) {
        facet = std::make_unique<w2a_codecvt>(CP_THREAD_ACP, MB_PRECOMPOSED, 1);
    }
    std::string bytes;
    std::wstring text;
    for (bool first = true;; first = false) {
        line_status status;
        if (utf16) {
            status = read_utf16_line(source, text, first ? max_utf16_first_line : max_utf16_line);
        } else {
            status = read_8bit_line(source, bytes);
        }
        if (status == line_status::too_long || status == line_status::read_failed) {
            return;
        }
        // The line feed belongs to the raw line: a line of only its line feed is blank, not empty, and
        // is numbered; a line that begins with a zero is empty and is not.
        if (utf16) {
            if (status == line_status::line) {
                text.push_back(L'\n');
            }
            text.resize(std::wcslen(text.c_str()));
        } else {
            if (status == line_status::line) {
                bytes.push_back('\n');
            }
            convert_8bit(*facet, bytes, text);
        }
        if (!text.empty() && !interpreter.apply(text)) {
            return;
        }
        if (status == line_status::last_line) {
            return;
        }
    }
}

} // namespace details

void uninstall_log::read(const std::wstring& path)
{
    details::read_log(*this, path, details::log_read_block_size);
}

} // namespace ks
