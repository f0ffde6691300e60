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

    // ProductName, with the family's name replaced by the one this language and build show.
    std::wstring product_name() const;
    std::wstring product_version() const;
    std::wstring legal_notice() const;
    // Product name, version and the marks of a pre-release, private or debug build.
    std::wstring product_text() const;

    // File flags AND the file-flags mask; 0 without fixed information.
    DWORD file_flags() const noexcept;
    const std::vector<std::wstring>& translation_keys() const noexcept { return keys_; }

private:
    const void* data_ = nullptr;
    DWORD size_ = 0;
    const VS_FIXEDFILEINFO* fixed_ = nullptr;
    std::vector<std::wstring> keys_;
};

// A reader over the running executable's own version resource (found once per process).
version_info own_version_info();

// Fixes the process-wide application id: ApplicationId, else ProductName, else the program's file
// name without its last extension.
void resolve_application_id();
// The id that a version block and a program path give: ApplicationId, ProductName, file stem.
std::wstring application_id_from(const version_info& info, const std::wstring& program_path);
const std::wstring& application_id();

} // namespace ks
