#pragma once

#include "uninstall/uninstall_log.h"

#include <string_view>

namespace ks {

namespace details {

// Applies the lines of an uninstall log, one at a time, to the log object: the header lines (those
// beginning with "//") and the entry lines after an accepted version line.
class line_interpreter {
public:
    explicit line_interpreter(uninstall_log& log) : log_(log) {}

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
    int number_ = 0;
    bool version_accepted_ = false;
    log_stop_rule rule_ = log_stop_rule::none;
};

} // namespace details

} // namespace ks
