#pragma once

#include <windows.h>

namespace ks {

// Patches the header of one dialog template in the mapped resources of the language object's resource
// module, so that every dialog created from it later in this process is laid out right to left.
// Lives for one open - set_right_to_left - close sequence; close runs at the latest when the object ends.
class dialog_template_patcher {
public:
    // Finds and maps the template and makes its header writable. template_address() stays null when
    // the module has no such dialog.
    static dialog_template_patcher open(WORD dialog_id);

    dialog_template_patcher(dialog_template_patcher&& other) noexcept;
    dialog_template_patcher& operator=(dialog_template_patcher&& other) noexcept;
    dialog_template_patcher(const dialog_template_patcher&) = delete;
    dialog_template_patcher& operator=(const dialog_template_patcher&) = delete;
    ~dialog_template_patcher();

    const void* template_address() const noexcept { return address_; }
    // False when the header's page protection could not be changed: nothing is then written, and the
    // dialog simply opens unmirrored.
    bool writable() const noexcept { return writable_; }

    // Sets WS_EX_LAYOUTRTL in the extended style of an extended (DLGTEMPLATEEX) template; a classic
    // template is left as it is.
    void set_right_to_left() noexcept;

    // Puts the header's page protection back. The patched style stays for the rest of the process.
    void close() noexcept;

private:
    dialog_template_patcher() = default;
    SIZE_T header_size() const noexcept;

    void* address_ = nullptr;
    DWORD saved_protection_ = 0;
    bool writable_ = false;
};

// True for a DLGTEMPLATEEX header (its second 16-bit word is 0xFFFF).
bool is_extended_dialog_template(const void* dialog_template) noexcept;

} // namespace ks
