#include "platform/version_info.h"

#include "localisation/language.h"
#include "platform/program_path.h"
#include "uninstall/product_identity.h"

#include <cwchar>

namespace ks {

namespace {

constexpr DWORD flag_debug = 0x1;
constexpr DWORD flag_pre_release = 0x2;
constexpr DWORD flag_private = 0x8;

struct resource_span {
    const void* data = nullptr;
    DWORD size = 0;
};

const resource_span& own_version_resource()
{
    static const resource_span span = [] {
        resource_span found;
        const HMODULE module = ::GetModuleHandleW(nullptr);
        const HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16) /* RT_VERSION */);
        if (info == nullptr) {
            return found;
        }
        const HGLOBAL loaded = ::LoadResource(module, info);
        const void* data = loaded ? ::LockResource(loaded) : nullptr;
        if (data != nullptr) {
            found.data = data;
            found.size = ::SizeofResource(module, info);
        }
        return found;
    }();
    return span;
}

void replace_last(std::wstring& text, const std::wstring& what, const std::wstring& with)
{
    const std::size_t at = text.rfind(what);
    if (at != std::wstring::npos) {
        text.replace(at, what.size(), with);
    }
}

std::wstring& application_id_slot()
{
    static std::wstring id;
    return id;
}

} // namespace

version_info::version_info(const void* data, DWORD size) : data_(data), size_(size)
{
    if (data_ == nullptr || size_ == 0) {
        return;
    }
    // The system's parser takes a non-const block; it only reads Unicode resources.
    void* block = const_cast<void*>(data_);
    void* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block, L"\\", &fixed, &length) || fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        return;
    }
    fixed_ = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    void* translations = nullptr;
    if (!::VerQueryValueW(block, L"\\VarFileInfo\\Translation", &translations, &length) || translations == nullptr) {
        return;
    }
    const auto* pairs = static_cast<const WORD*>(translations);
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
        if (pairs[i + 1] != 1200) {
            continue;
        }
        wchar_t key[9] = {};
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
    if (!::VerQueryValueW(const_cast<void*>(data_), query.c_str(), &value, &length) || value == nullptr ||
        length == 0) {
        return {};
    }
    std::wstring text(static_cast<const wchar_t*>(value), length);
    if (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

std::wstring version_info::product_name() const
{
    std::wstring name = string_value(L"ProductName");
    const int code = application_code();
    const int number = current_language().number();
    if (code >= 512 && code <= 767) {
        static const bool fallowby = string_value(L"SpecialBuild") == L"Fallowby";
        if (fallowby && number == lang_german) {
            replace_last(name, L"Tavrel", L"Fallowby");
        } else if (number != lang_french) {
            replace_last(name, L"Tavrel", L"Brenlo");
        }
    } else if (code >= 256 && code <= 511) {
        static const bool quorrel = string_value(L"SpecialBuild") == L"Quorrel";
        if (quorrel && number == lang_german) {
            replace_last(name, L"Quandle", L"Quorrel");
        }
    }
    return name;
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
    return fixed_ ? (fixed_->dwFileFlags & fixed_->dwFileFlagsMask) : 0;
}

std::wstring version_info::product_text() const
{
    std::wstring text = product_name();
    const std::wstring version = product_version();
    if (!version.empty()) {
        text += L' ';
        text += version;
    }
    const DWORD flags = file_flags();
    if ((flags & flag_pre_release) && PRIMARYLANGID(LANGIDFROMLCID(current_language().lcid())) != LANG_FRENCH) {
        replace_last(text, L"b\u00EAta", L"beta");
    }
    if (flags & flag_private) {
        text += L" \u2013 Private";
    }
    if (flags & flag_debug) {
        text += L" \u2013 Debug";
    }
    return text;
}

version_info own_version_info()
{
    const resource_span& span = own_version_resource();
    return version_info(span.data, span.size);
}

std::wstring application_id_from(const version_info& info, const std::wstring& program_path)
{
    std::wstring id = info.string_value(L"ApplicationId");
    if (id.empty()) {
        id = info.string_value(L"ProductName");
    }
    if (id.empty()) {
        id = file_stem(program_path);
    }
    return id;
}

void resolve_application_id()
{
    application_id_slot() = application_id_from(own_version_info(), own_program_path());
}

const std::wstring& application_id()
{
    return application_id_slot();
}

} // namespace ks
