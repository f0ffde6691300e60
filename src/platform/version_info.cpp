/*
 * Reads the fixed part and the strings of a version resource. The constructor finds the fixed part
 * and collects the usable translations as keys; string_value then builds its query from the first
 * key. Only pointers into the block are kept, so the block must outlive the object.
 */
#include "platform/version_info.h"

#include "platform/resource_bytes.h"
#include "platform/system_library.h"

#include <cwchar>

namespace ks {

namespace {

// The system's parser of version blocks, bound from the system folder rather than imported: the
// version library is no library that Windows always takes from there. Every query fails without it.
BOOL ver_query_value(const void* block, const wchar_t* query, void** value, UINT* length)
{
    using ver_query_value_w = BOOL(WINAPI*)(LPCVOID block, LPCWSTR query, LPVOID * value, PUINT length);
    static system_library version(L"version.dll");
    const auto query_value =
        reinterpret_cast<ver_query_value_w>(reinterpret_cast<void*>(version.function("VerQueryValueW")));
    return query_value != nullptr && query_value(block, query, value, length);
}

// Looked up once and kept for later calls, whether or not it was found.
const resource_bytes& own_version_resource()
{
    static const resource_bytes found =
        find_resource_bytes(::GetModuleHandleW(nullptr), RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
    return found;
}

} // namespace

version_info::version_info(const void* data, DWORD size) : data_(data), size_(size)
{
    if (data_ == nullptr || size_ == 0) {
        return;
    }
    const void* block = data_;
    void* fixed = nullptr;
    UINT length = 0;
    // Without a complete fixed part the translations are not read either, so there are no keys and
    // every string comes back empty.
    if (!ver_query_value(block, L"\\", &fixed, &length) || fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        return;
    }
    fixed_ = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    void* translations = nullptr;
    if (!ver_query_value(block, L"\\VarFileInfo\\Translation", &translations, &length) || translations == nullptr) {
        return;
    }
    const auto* pairs = static_cast<const WORD*>(translations);
    // length is in bytes, and each translation is a language word followed by a code page word. 8
    // bytes are 4 words, read at i = 0 and 2; an incomplete last pair is left out.
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
        if (pairs[i + 1] != 1200) {
            continue;
        }
        wchar_t key[9] = {};
        // Four hex digits each, plus the terminator, fill the 9 characters: language 0x0409 with
        // code page 1200 gives "040904b0".
        std::swprintf(key, 9, L"%04hx%04hx", pairs[i], pairs[i + 1]);
        keys_.emplace_back(key);
    }
}

std::wstring version_info::string_value(const std::wstring& name) const
{
    if (data_ == nullptr || keys_.empty()) {
        return {};
    }
    const std::wstring query = L"\\StringFileInfo\\" + keys_.front() + L"\\" + name;
    void* value = nullptr;
    UINT length = 0;
    if (!ver_query_value(data_, query.c_str(), &value, &length) || value == nullptr || length == 0) {
        return {};
    }
    // For a string value the length counts characters, not bytes, and normally includes the
    // terminator, which is cut off below.
    std::wstring text(static_cast<const wchar_t*>(value), length);
    if (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

std::wstring version_info::product_version() const
{
    return string_value(L"ProductVersion");
}

std::wstring version_info::legal_notice() const
{
    return string_value(L"LegalCopyright");
}

DWORD version_info::file_flags() const noexcept
{
    // A flag counts only where the mask marks it as valid: flags 3 with mask 1 give 1.
    return fixed_ ? (fixed_->dwFileFlags & fixed_->dwFileFlagsMask) : 0;
}

version_info own_version_info()
{
    const resource_bytes& found = own_version_resource();
    return version_info(found.data, found.size);
}

} // namespace ks
