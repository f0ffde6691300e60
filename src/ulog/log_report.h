#pragma once

#include "ulog/log_check.h"

#include <string>

namespace ks {

// What the removal walk does with an entry, as a sentence for the maker.
std::wstring action_text(const log_entry& entry);

// Why reading stopped, as a sentence for the maker.
std::wstring stop_rule_text(log_stop_rule rule);

// The report for people (UTF-8 text) and for a build pipeline (one JSON document, UTF-8).
std::string report_text(const log_check_report& report);
std::string report_json(const log_check_report& report);

} // namespace ks
