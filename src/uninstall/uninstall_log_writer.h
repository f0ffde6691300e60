#pragma once

#include "uninstall/uninstall_log.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace ks {

enum class log_encoding {
    ansi,  // 8-bit text in code page 1252, the code page the uninstaller reads it in
    utf16, // UTF-16 little-endian after the byte-order mark FF FE
};

// What a writer refuses: something the uninstaller's reader would not read back as it was given. The
// message names the entry (its place in the list, from 1, and its path) or the header value, then why; a
// zero, carriage return or line feed in the value named shows as <NUL>, <CR> or <LF>, so that the
// message holds the whole value and the reason.
class log_write_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The header of a log: all optional. A header line is written only up to the last value given, since
// the reader stops at a header line that lacks its keyword, and a folder line needs a folder.
struct log_header {
    std::wstring comment;         // the line after the version line
    std::wstring install_title;   // "//Install <title>"
    std::wstring install_folder;  // "//Install Path : <folder>"
    std::wstring shortcut_folder; // "//Shortcut Path : <folder>"; needs an install folder before it
};

// Writes uninstall logs that the uninstaller reads back exactly: the same header values (folders as
// written) and the same entries. Lines end with a carriage return and a line feed. Entries are numbered
// from 1 unless a sequence number is given.
class uninstall_log_writer {
public:
    explicit uninstall_log_writer(log_encoding encoding) : encoding_(encoding) {}

    // Raises log_write_error when a value cannot be read back.
    void set_header(const log_header& header);

    // Raises log_write_error, naming the entry, when the reader would not read it back as given: a type
    // outside 0 to 6, a sub-kind outside -1 to 254, a path on a registration or inert entry, a path
    // with a line feed or a zero, white space at either end of a path, a character code page 1252
    // cannot hold (8-bit form), a sequence number below 0, or a line too long for the reader's buffer;
    // and a folder or file entry whose path does not name one place by itself (names_one_place), which
    // the uninstaller reads but never acts on.
    void add(const log_entry& entry);
    void add(const log_entry& entry, int sequence);

    // The file's bytes.
    std::string bytes() const;

    // Writes the file, replacing one that exists, in one step: the bytes go to a new file beside it,
    // which then takes its place. Raises std::system_error on failure, and the file that was there (if
    // any) stays as it was, with nothing left beside it.
    void write_file(const std::wstring& path) const;

private:
    void add_line(const std::wstring& line, const std::string& what);

    log_encoding encoding_;
    std::vector<std::wstring> header_lines_{L"//Uninstall Log File v1"};
    std::vector<std::wstring> entry_lines_;
    int next_sequence_ = 1;
};

namespace details {

// The entry line as the writer writes it, without its line end, and without any check.
std::wstring log_entry_line(const log_entry& entry, int sequence);

// The bytes of lines in an encoding, each followed by a carriage return and a line feed, without any
// check: a character code page 1252 cannot hold becomes '?'.
std::string encode_log_lines(const std::vector<std::wstring>& lines, log_encoding encoding);

// Why the reader would not read an entry back as given, or empty when it would (the line length
// aside). Exposed so that a test can hold every refusal against the reader.
std::wstring why_entry_unreadable(const log_entry& entry, int sequence, log_encoding encoding);

// write_file's replacement with the write function passed in, so that a test can fail a write part-way.
// The new file is named after the target with a random suffix (".%08x.tmp"), created only when no file
// has that name; replace_file_draws names are tried.
using file_writer = BOOL(WINAPI*)(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
constexpr int replace_file_draws = 100;
void replace_file(const std::wstring& path, const std::string& content, file_writer write = &::WriteFile);

} // namespace details

} // namespace ks
