#pragma once

#include "platform/file_bytes.h"

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

namespace ks {

namespace details {

// The size of the reader's line buffer, line feed and terminating zero included.
constexpr std::size_t log_line_buffer_size = 1024;

// The line buffer holds the line, its line feed and a terminating zero; in UTF-16 the first line also
// holds the byte-order mark.
constexpr std::size_t max_8bit_line = log_line_buffer_size - 2;
constexpr std::size_t max_utf16_line = log_line_buffer_size / 2 - 2;
constexpr std::size_t max_utf16_first_line = max_utf16_line - 1;

enum class line_status { line, last_line, too_long, read_failed };

class byte_source;
class w2a_codecvt;

// Cuts an open uninstall log into lines of text: UTF-16 after a byte-order mark, else 8-bit text in
// the thread's ANSI code page. The size of the read calls changes nothing but their number.
class log_line_reader {
public:
    log_line_reader(HANDLE file, DWORD block_size, file_reader read);
    ~log_line_reader();
    log_line_reader(const log_line_reader&) = delete;
    log_line_reader& operator=(const log_line_reader&) = delete;

    // Reads the first bytes and takes the byte-order mark; false when that read fails.
    bool start();
    bool utf16() const noexcept { return utf16_; }

    // The next line. With line and last_line, text is the line with its line feed when it had one, cut
    // at its first zero (a line that begins with a zero is empty). With too_long, text holds as much of
    // the line as fits. With read_failed, text is what was read of the line before the failure.
    line_status next(std::wstring& text);

private:
    std::unique_ptr<byte_source> source_;
    std::unique_ptr<w2a_codecvt> facet_;
    std::string bytes_;
    bool utf16_ = false;
    bool first_ = true;
};

} // namespace details

} // namespace ks
