#pragma once

#include "uninstall/log_entry.h"
#include "uninstall/log_stop.h"

#include <string>
#include <string_view>

namespace ks {

namespace details {

// White space as the reader trims it: what the Windows character classification marks as space or blank.
bool is_log_white_space(wchar_t c);

// What one line of an uninstall log says, as the grammar read it.
struct log_line_content {
    enum class kind {
        nothing,         // a header line that carries no value, such as the version line
        title,           // header line 2: text is the install title
        install_folder,  // header line 3: text is the folder as written
        shortcut_folder, // header line 4: text is the folder as written
        entry,           // an entry line: entry holds it
    };
    kind what = kind::nothing;
    std::wstring text;
    log_entry entry;
};

// Reads the lines of an uninstall log, one at a time: the header lines (those beginning with "//") and
// the entry lines after an accepted version line.
class line_interpreter {
public:
    // Reads one non-empty line into content; false ends reading, and rule() then says which rule the line
    // broke (content is then unspecified).
    bool apply(std::wstring_view raw, log_line_content& content);
    log_stop_rule rule() const noexcept { return rule_; }

private:
    bool apply_header(int number, std::wstring_view header, log_line_content& content);
    bool fail(log_stop_rule rule) noexcept
    {
        rule_ = rule;
        return false;
    }

    int number_ = 0;
    bool version_accepted_ = false;
    log_stop_rule rule_ = log_stop_rule::none;
};

} // namespace details

} // namespace ks
