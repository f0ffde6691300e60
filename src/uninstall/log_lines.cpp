#include "uninstall/log_lines.h"

#include "platform/w2a_codecvt.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

namespace ks {

namespace details {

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

namespace {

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
            line.append(from, max_8bit_line - line.size());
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
// high byte is zero, as it would stand in the zeroed line buffer; a lone 0A is then a line feed and
// ends the line like a whole one, so it takes no room of the line's text.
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
                if (*source.begin() == '\n') {
                    source.consume(1);
                    return line_status::line;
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
            const std::size_t fits = max_units - line.size();
            const std::size_t old_size = line.size();
            line.resize(max_units);
            std::memcpy(&line[old_size], from, fits * 2);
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

log_line_reader::log_line_reader(HANDLE file, DWORD block_size, file_reader read)
    : source_(std::make_unique<byte_source>(file, block_size, read))
{
}

log_line_reader::~log_line_reader() = default;

bool log_line_reader::start()
{
    byte_source& source = *source_;
    while (source.available() < 2 && source.fill()) {
    }
    if (source.failed()) {
        return false;
    }
    utf16_ = source.available() >= 2 && static_cast<unsigned char>(source.begin()[0]) == 0xFF &&
             static_cast<unsigned char>(source.begin()[1]) == 0xFE;
    if (utf16_) {
        source.consume(2);
    } else {
        facet_ = std::make_unique<w2a_codecvt>(CP_THREAD_ACP, MB_PRECOMPOSED, 1);
    }
    return true;
}

line_status log_line_reader::next(std::wstring& text)
{
    const bool first = first_;
    first_ = false;
    line_status status;
    if (utf16_) {
        status = read_utf16_line(*source_, text, first ? max_utf16_first_line : max_utf16_line);
    } else {
        status = read_8bit_line(*source_, bytes_);
    }
    // The line feed belongs to the raw line: a line of only its line feed is blank, not empty, and is
    // numbered; a line that begins with a zero is empty and is not.
    if (utf16_) {
        if (status == line_status::line) {
            text.push_back(L'\n');
        }
        text.resize(std::wcslen(text.c_str()));
    } else {
        if (status == line_status::line) {
            bytes_.push_back('\n');
        }
        convert_8bit(*facet_, bytes_, text);
    }
    return status;
}

} // namespace details

} // namespace ks
