/*
 * Maps the rule that ended a log's reading to a string literal, so callers may keep the pointer
 * and must not free it.
 */
#include "uninstall/log_stop.h"

namespace ks {

const char* log_stop_rule_id(log_stop_rule rule) noexcept
{
    // Without a default label, a compiler that checks enum switches can report a newly added rule
    // that has no case.
    switch (rule) {
    case log_stop_rule::none:
        return "none";
    case log_stop_rule::cannot_open:
        return "cannot_open";
    case log_stop_rule::read_failed:
        return "read_failed";
    case log_stop_rule::line_too_long:
        return "line_too_long";
    case log_stop_rule::bad_version_line:
        return "bad_version_line";
    case log_stop_rule::no_version_line:
        return "no_version_line";
    case log_stop_rule::missing_title_keyword:
        return "missing_title_keyword";
    case log_stop_rule::missing_install_path_keyword:
        return "missing_install_path_keyword";
    case log_stop_rule::missing_shortcut_path_keyword:
        return "missing_shortcut_path_keyword";
    case log_stop_rule::blank_line:
        return "blank_line";
    case log_stop_rule::malformed_entry:
        return "malformed_entry";
    }
    // Reached only by a value that matches no enumerator, such as a cast from 99.
    return "unknown";
}

} // namespace ks
