#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

namespace ks::test {

constexpr DWORD app_window = WS_EX_APPWINDOW;

HMODULE executable();

// The dialog template as mapped in a module's image; null when the module has no such dialog.
const BYTE* mapped_template(HMODULE module, WORD id);

// The extended style field of an extended dialog template (a test failure when there is none).
DWORD extended_style(HMODULE module, WORD id);

// The linker of this build leaves the resource section writable; many map it read-only. The tests
// make a header's page read-only first, so that a protection left changed shows.
void make_read_only(const void* address);

MEMORY_BASIC_INFORMATION page_of(const void* address);

// Patched templates stay patched for the rest of the process: this puts the headers of a module's
// dialogs back as they were (their bytes and their pages' protection) when it ends, so that a test
// leaves the templates to the next test as it found them.
class saved_dialog_templates {
public:
    saved_dialog_templates(HMODULE module, std::initializer_list<WORD> ids);
    ~saved_dialog_templates();
    saved_dialog_templates(const saved_dialog_templates&) = delete;
    saved_dialog_templates& operator=(const saved_dialog_templates&) = delete;

private:
    struct saved_header {
        BYTE* address;
        std::vector<BYTE> bytes;
        DWORD protection;
    };
    std::vector<saved_header> headers_;
};

} // namespace ks::test
