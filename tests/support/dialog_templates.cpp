#include "support/dialog_templates.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ks::test {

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
        std::memcpy(&style, header + 8, sizeof(style));
    }
    return style;
}

void make_read_only(const void* address)
{
    DWORD previous = 0;
    ASSERT_TRUE(::VirtualProtect(const_cast<void*>(address), 26, PAGE_READONLY, &previous));
}

MEMORY_BASIC_INFORMATION page_of(const void* address)
{
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_EQ(::VirtualQuery(address, &info, sizeof(info)), sizeof(info));
    return info;
}

HMODULE executable()
{
    return ::GetModuleHandleW(nullptr);
}

} // namespace ks::test
