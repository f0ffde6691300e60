#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ks {

// Reader over one version resource, read in place. Every missing piece reads as an empty text.
class version_info {
public:
    version_info() = default;
    version_info(const void* data, DWORD size);

    // The value of the first Unicode (code page 1200) translation, without its terminating zero.
    std::wstring string_value(const std::wstring& name) const;

    std::wstring product_version() const;
    std::wstring legal_notice() const;

    // File flags AND the file-flags mask; 0 without fixed information.
    DWORD file_flags() const noexcept;
    const std::vector<std::wstring>& translation_keys() const noexcept { return keys_; }
    // Where the block lies; null for a reader over nothing. Readers over one block share it.
    const void* data() const noexcept { return data_; }

private:
    const void* data_ = nullptr;
    DWORD size_ = 0;
    const VS_FIXEDFILEINFO* fixed_ = nullptr;
    std::vector<std::wstring> keys_;
};

// A reader over the running executable's own version resource (found once per process).
version_info own_version_info();

} // namespace ks
