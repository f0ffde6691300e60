#pragma once

#include <string>

namespace ks {

// Fills the numbered placeholder of a localised text: every "%1%" becomes the argument, unchanged. A
// text without placeholder comes back as it is (translations may leave the argument out). A text that
// refers to a second argument raises boost::io::too_few_args, a malformed one boost::io::bad_format_string.
std::wstring format_text(const std::wstring& format, const std::wstring& argument);

} // namespace ks
