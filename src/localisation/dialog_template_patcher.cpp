/*
 * Edits a dialog template in place in the module's mapped resources. The open step finds it and
 * unprotects its header, set_right_to_left sets one style bit, and close restores the saved
 * protection. The address and the writable flag decide whether the later steps act, and a move
 * transfers both so that only one object restores the page.
 */
#include "localisation/dialog_template_patcher.h"

#include "localisation/language.h"
#include "platform/resource_bytes.h"

#include <cstring>
#include <utility>

namespace ks {

namespace {

// 2 version + 2 signature + 4 help id + 4 extended style + 4 style + 2 item count + 8 position and
// size = 26.
constexpr SIZE_T extended_header_size = 26; // DLGTEMPLATEEX up to and including the dialog's size
constexpr SIZE_T classic_header_size = 18;  // DLGTEMPLATE
constexpr std::size_t extended_style_offset = 8;

} // namespace

bool is_extended_dialog_template(const void* dialog_template) noexcept
{
    WORD signature = 0;
    // Needs a non-null pointer to at least four readable bytes.
    std::memcpy(&signature, static_cast<const BYTE*>(dialog_template) + sizeof(WORD), sizeof(signature));
    return signature == 0xFFFF;
}

dialog_template_patcher dialog_template_patcher::open(WORD dialog_id)
{
    dialog_template_patcher patcher;
    const resource_bytes found = find_resource_bytes(resource_module(), RT_DIALOG, MAKEINTRESOURCEW(dialog_id));
    if (!found) {
        return patcher;
    }
    void* address = found.data;
    // Must be set before VirtualProtect, because header_size reads the template through it.
    patcher.address_ = address;
    // A module mapped as a plain data file is read-only and refuses the change; the header is then
    // never written.
    patcher.writable_ =
        ::VirtualProtect(address, patcher.header_size(), PAGE_READWRITE, &patcher.saved_protection_) != 0;
    return patcher;
}

dialog_template_patcher::dialog_template_patcher(dialog_template_patcher&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), saved_protection_(std::exchange(other.saved_protection_, 0)),
      writable_(std::exchange(other.writable_, false))
{
}

dialog_template_patcher& dialog_template_patcher::operator=(dialog_template_patcher&& other) noexcept
{
    if (this != &other) {
        // Restores this object's own page while its address and saved protection are still known.
        close();
        address_ = std::exchange(other.address_, nullptr);
        saved_protection_ = std::exchange(other.saved_protection_, 0);
        writable_ = std::exchange(other.writable_, false);
    }
    return *this;
}

dialog_template_patcher::~dialog_template_patcher()
{
    close();
}

SIZE_T dialog_template_patcher::header_size() const noexcept
{
    return is_extended_dialog_template(address_) ? extended_header_size : classic_header_size;
}

void dialog_template_patcher::set_right_to_left() noexcept
{
    if (address_ == nullptr || !writable_ || !is_extended_dialog_template(address_)) {
        return;
    }
    BYTE* style_field = static_cast<BYTE*>(address_) + extended_style_offset;
    DWORD extended_style = 0;
    std::memcpy(&extended_style, style_field, sizeof(extended_style));
    // OR keeps the other style bits, so a repeated call changes nothing.
    extended_style |= WS_EX_LAYOUTRTL;
    std::memcpy(style_field, &extended_style, sizeof(extended_style));
}

void dialog_template_patcher::close() noexcept
{
    // The patch leaves the signature word alone, so header_size gives the same length as in open.
    if (address_ != nullptr && writable_) {
        DWORD previous = 0;
        ::VirtualProtect(address_, header_size(), saved_protection_, &previous);
    }
    // Makes a second close do nothing; the address stays readable.
    writable_ = false;
}

} // namespace ks
