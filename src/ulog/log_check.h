#pragma once

#include "uninstall/uninstall_log.h"
#include "uninstall/uninstall_log_writer.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace ks {

// Something in a log that reads but will not do what its maker likely meant.
struct log_warning {
    std::string kind; // a short id: file_before_folder, several_registrations, long_path, duplicate,
                      // kept_in_folder, not_one_place, outside_folders
    int entry = 0;    // the entry it is about, from 1
    std::wstring message;
};

// What the uninstaller makes of a log file, read with its own reader.
struct log_check_report {
    std::wstring file;
    log_encoding encoding = log_encoding::ansi;
    std::wstring install_title;
    log_header_text written; // the folders as written; the uninstaller keeps only existing ones
    std::vector<log_entry> entries;
    std::optional<log_stop> stop; // line 0 when the file cannot be opened or read
    DWORD system_error = 0;       // the Windows error then
    int lines_after_stop = 0;     // lines of the file after the one where reading stopped
    std::vector<log_warning> warnings;

    // 0 clean, 1 warnings only, 2 reading stops early or the file cannot be read.
    int exit_code() const noexcept;
};

// Reads the file once, then reads those bytes with the uninstaller's own reader. A file that cannot be
// opened or read to its end is reported as such (exit code 2) and nothing of it is checked.
log_check_report check_log(const std::wstring& path);

namespace details {
// check_log with the read function passed in, so that a test can fail a read part-way.
log_check_report check_log(const std::wstring& path, file_reader read);
} // namespace details

} // namespace ks
