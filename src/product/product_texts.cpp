#include "product/product_texts.h"

#include "localisation/language.h"
#include "localisation/string_table.h"
#include "product/product_identity.h"

#include <mutex>

namespace ks {

namespace {

constexpr DWORD flag_debug = VS_FF_DEBUG;
constexpr DWORD flag_pre_release = VS_FF_PRERELEASE;
constexpr DWORD flag_private = VS_FF_PRIVATEBUILD;

void replace_last(std::wstring& text, const std::wstring& what, const std::wstring& with)
{
    const std::size_t at = text.rfind(what);
    if (at != std::wstring::npos) {
        text.replace(at, what.size(), with);
    }
}

// The SpecialBuild answer of a block, read once and kept for that block: the program asks about its own
// block only, and reads it the first time. Kept per block, so that another block is never answered
// from the first one's value.
class kept_special_build {
public:
    explicit kept_special_build(const wchar_t* name) : name_(name) {}

    bool of(const version_info& info)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (!known_ || block_ != info.data()) {
            answer_ = info.string_value(L"SpecialBuild") == name_;
            block_ = info.data();
            known_ = block_ != nullptr;
        }
        return answer_;
    }

private:
    const wchar_t* name_;
    std::mutex lock_;
    const void* block_ = nullptr;
    bool known_ = false;
    bool answer_ = false;
};

} // namespace

std::wstring product_name(const version_info& info)
{
    std::wstring name = info.string_value(L"ProductName");
    const int code = application_code();
    const int number = current_language().number();
    if (code >= 512 && code <= 767) {
        static kept_special_build fallowby(L"Fallowby");
        if (fallowby.of(info) && number == lang_german) {
            replace_last(name, L"Tavrel", L"Fallowby");
        } else if (number != lang_french) {
            replace_last(name, L"Tavrel", L"Brenlo");
        }
    } else if (code >= 256 && code <= 511) {
        static kept_special_build quorrel(L"Quorrel");
        if (quorrel.of(info) && number == lang_german) {
            replace_last(name, L"Quandle", L"Quorrel");
        }
    }
    return name;
}

std::wstring product_text(const version_info& info)
{
    std::wstring text = product_name(info);
    const std::wstring version = info.product_version();
    if (!version.empty()) {
        text += L' ';
        text += version;
    }
    const DWORD flags = info.file_flags();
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

std::wstring application_caption(bool with_product)
{
    std::wstring caption = load_text(text_uninstaller);
    if (with_product) {
        caption += L" \u2013 ";
        caption += product_display_name(true);
    }
    return caption;
}

} // namespace ks
