#pragma once

#include <string>

namespace ks {

// Why reading a log ended before the end of its file.
enum class log_stop_rule {
    none,
    cannot_open,                   // the file could not be opened
    read_failed,                   // a read call failed; the line it was in is dropped
    line_too_long,                 // a line does not fit the line buffer
    bad_version_line,              // the first line is not "//Uninstall Log File v1"
    no_version_line,               // a line that is no header line comes before the version line
    missing_title_keyword,         // the third line lacks "Install"
    missing_install_path_keyword,  // the fourth line lacks "Install Path : "
    missing_shortcut_path_keyword, // the fifth line lacks "Shortcut Path : "
    blank_line,                    // a line of white space only
    malformed_entry,               // an entry line that does not follow the entry grammar
};

// The rule's short name, as the run record and the log check write it: the enumerator's own name.
const char* log_stop_rule_id(log_stop_rule rule) noexcept;

// Where and why reading stopped: the line's number in the file (from 1; 0 when the file could not be
// opened), the rule it broke and its text as read (cut to the buffer for a line too long). Everything
// before that line was read; nothing after it was.
struct log_stop {
    int line_number = 0;
    log_stop_rule rule = log_stop_rule::none;
    std::wstring text;
};

} // namespace ks
