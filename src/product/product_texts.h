#pragma once

#include "platform/version_info.h"

#include <string>

namespace ks {

// A version block's ProductName, with the family's name replaced by the one the current language and
// the build show.
std::wstring product_name(const version_info& info);

// Product name, version and the marks of a pre-release, private or debug build.
std::wstring product_text(const version_info& info);

// "Uninstaller" in the current language; with the product, followed by " – " and the product display
// name with its version.
std::wstring application_caption(bool with_product);

} // namespace ks
