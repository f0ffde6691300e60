/*
 * Finds dialog templates in a module's mapped image, reads and protects their headers, and puts
 * changed headers back. saved_dialog_templates copies the first header_size bytes and the page
 * protection when it is made, and compares and restores them when it ends. It must therefore be
 * made before a test patches a template or calls make_read_only.
 */
#include "support/dialog_templates.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ks::test {

namespace {

// An extended template's header up to its last fixed field (cy).
constexpr SIZE_T header_size = 26;

} // namespace

const BYTE* mapped_template(HMODULE module, WORD id)
{
    const HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (info == nullptr) {
        return nullptr;
    }
    return static_cast<const BYTE*>(::LockResource(::LoadResource(module, info)));
}

DWORD extended_style(HMODULE module, WORD id)
{
    const BYTE* header = mapped_template(module, id);
    EXPECT_NE(header, nullptr);
    DWORD style = 0;
    if (header != nullptr) {
        // The extended style follows a 2-byte version, a 2-byte signature and a 4-byte help id, so
        // it starts at 2 + 2 + 4 = 8.
        std::memcpy(&style, header + 8, sizeof(style));
    }
    return style;
}

void make_read_only(const void* address)
{
    DWORD previous = 0;
    ASSERT_TRUE(::VirtualProtect(const_cast<void*>(address), header_size, PAGE_READONLY, &previous));
}

MEMORY_BASIC_INFORMATION page_of(const void* address)
{
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_EQ(::VirtualQuery(address, &info, sizeof(info)), sizeof(info));
    return info;
}

saved_dialog_templates::saved_dialog_templates(HMODULE module, std::initializer_list<WORD> ids)
{
    for (const WORD id : ids) {
        BYTE* header = const_cast<BYTE*>(mapped_template(module, id));
        if (header == nullptr) {
            // A missing dialog fails the test, but the remaining ids are still saved.
            ADD_FAILURE() << "no dialog " << id;
            continue;
        }
        headers_.push_back({header, std::vector<BYTE>(header, header + header_size), page_of(header).Protect});
    }
}

saved_dialog_templates::~saved_dialog_templates()
{
    for (const saved_header& saved : headers_) {
        DWORD previous = 0;
        // An unchanged header is not written, so its page need not become writable.
        if (std::memcmp(saved.address, saved.bytes.data(), header_size) != 0) {
            if (!::VirtualProtect(saved.address, header_size, PAGE_READWRITE, &previous)) {
                const DWORD error = ::GetLastError();
                ADD_FAILURE() << "cannot make a dialog header writable again: " << error;
                continue;
            }
            std::memcpy(saved.address, saved.bytes.data(), header_size);
        }
        // Runs for unchanged bytes too, because the protection alone may have been changed.
        if (!::VirtualProtect(saved.address, header_size, saved.protection, &previous)) {
            const DWORD error = ::GetLastError();
            ADD_FAILURE() << "cannot put a dialog header's protection back: " << error;
        }
    }
}

HMODULE executable()
{
    return ::GetModuleHandleW(nullptr);
}

} // namespace ks::test
