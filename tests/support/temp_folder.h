#pragma once

#include "support/file_tree.h"

#include <string>

namespace ks::test {

// A fresh folder in the system's temporary folder, deleted with everything in it (read-only files
// included) when the object ends.
class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::wstring& path() const noexcept { return path_; }
    // path() + "\" + relative
    std::wstring operator/(const std::wstring& relative) const { return path_ + L'\\' + relative; }

private:
    std::wstring path_;
};

} // namespace ks::test
