#include "localisation/text_format.h"

#include <boost/format.hpp>

namespace ks {

std::wstring format_text(const std::wstring& format, const std::wstring& argument)
{
    boost::wformat formatter;
    formatter.exceptions(boost::io::all_error_bits);
    formatter.parse(format);
    // Only now: a translation without the placeholder must still format, dropping the argument.
    formatter.exceptions(boost::io::all_error_bits & ~boost::io::too_many_args_bit);
    formatter % argument;
    return formatter.str();
}

} // namespace ks
