#pragma once

#include <string>

namespace ks {

// Whether two paths name the same folder: equal as paths (either separator, runs of separators as
// one); else, when both can be opened, the file system's identity of the two; else their absolute,
// lexically normalised forms compared element by element ignoring case.
bool same_folder(const std::wstring& a, const std::wstring& b);

} // namespace ks
