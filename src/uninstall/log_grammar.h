#pragma once

#include "uninstall/uninstall_log.h"

#include <string_view>

namespace ks {

namespace details {

// White space as the reader trims it: what the Windows character classification marks as space or blank.
bool is_log_white_space(wchar_t c);

// Applies the lines of an uninstall log, one at a time, to the log object: the header lines (those
// beginning with "//") and the entry lines after an accepted version line.
class line_interpreter {
public:
    // written, when given, receives the folders header lines 3 and 4 name, existing or not.
    explicit line_interpreter(uninstall_log& log, log_header_text* written = nullptr) : log_(log), written_(written) {}

    // Applies one non-empty line; false ends reading, and rule() then says which rule the line broke.
    bool apply(std::wstring_view raw);
    log_stop_rule rule() const noexcept { return rule_; }

private:
    bool apply_header(int number, std::wstring_view header);
    bool fail(log_stop_rule rule) noexcept
    {
        rule_ = rule;
        return false;
    }

    uninstall_log& log_;
    log_header_text* written_;
    int number_ = 0;
    bool version_accepted_ = false;
    log_stop_rule rule_ = log_stop_rule::none;
};

} // namespace details

} // namespace ks
