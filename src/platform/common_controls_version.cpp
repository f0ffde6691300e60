#include "platform/common_controls_version.h"

#include "platform/system_library.h"
#include "platform/unique_handle.h"

#include <shlwapi.h>

#include <algorithm>
#include <string>

namespace ks {

namespace {

constexpr wchar_t common_controls_module[] = L"comctl32.dll";

DWORD combined_version(DWORD major, DWORD minor) noexcept
{
    return (major << 16) + minor;
}

DWORD dll_get_version(HMODULE module) noexcept
{
    const auto get_version =
        reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(::GetProcAddress(module, "DllGetVersion")));
    if (get_version == nullptr) {
        return 0;
    }
    DLLVERSIONINFO info{};
    static_assert(sizeof(DLLVERSIONINFO) == 20, "DllGetVersion is asked with the 20-byte structure");
    info.cbSize = sizeof info;
    if (FAILED(get_version(&info))) {
        return 0;
    }
    return combined_version(info.dwMajorVersion, info.dwMinorVersion);
}

// The version="a.b.c.d" of an encoded assembly identity, as major << 16 | minor.
DWORD identity_version(const std::wstring& identity)
{
    const std::wstring key = L"version=\"";
    const std::size_t at = identity.find(key);
    if (at == std::wstring::npos) {
        return 0;
    }
    const wchar_t* text = identity.c_str() + at + key.size();
    wchar_t* end = nullptr;
    const unsigned long major = std::wcstoul(text, &end, 10);
    if (end == text || *end != L'.') {
        return 0;
    }
    const unsigned long minor = std::wcstoul(end + 1, &end, 10);
    return combined_version(std::min(major, 0xFFFFUL), std::min(minor, 0xFFFFUL));
}

details::query_buffer new_query_buffer(std::size_t count)
{
    return std::make_unique<ULONGLONG[]>(count);
}

} // namespace

DWORD library_dll_version(const wchar_t* library) noexcept
{
    const HMODULE loaded = ::GetModuleHandleW(library);
    if (loaded != nullptr) {
        return dll_get_version(loaded);
    }
    const unique_hmodule module = load_system_library(library);
    return module ? dll_get_version(module.get()) : 0;
}

DWORD common_controls_dll_version() noexcept
{
    return library_dll_version(common_controls_module);
}

DWORD details::common_controls_redirected_version(query_buffer_allocator allocate)
{
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof data;
    if (!::FindActCtxSectionStringW(FIND_ACTCTX_SECTION_KEY_RETURN_HACTCTX, nullptr,
                                    ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, common_controls_module, &data)) {
        return 0;
    }
    const auto release = make_scope_exit([&data] { ::ReleaseActCtx(data.hActCtx); });
    ACTIVATION_CONTEXT_QUERY_INDEX index{data.ulAssemblyRosterIndex, 0};
    SIZE_T needed = 0;
    ::QueryActCtxW(0, data.hActCtx, &index, AssemblyDetailedInformationInActivationContext, nullptr, 0, &needed);
    if (needed < sizeof(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION)) {
        return 0;
    }
    // Aligned for the structure at its head; the strings follow it.
    const query_buffer buffer = allocate((needed + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
    if (!::QueryActCtxW(0, data.hActCtx, &index, AssemblyDetailedInformationInActivationContext, buffer.get(), needed,
                        &needed)) {
        return 0;
    }
    const auto* info = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.get());
    if (info->lpAssemblyEncodedAssemblyIdentity == nullptr) {
        return 0;
    }
    return identity_version(
        std::wstring(info->lpAssemblyEncodedAssemblyIdentity, info->ulEncodedAssemblyIdentityLength / sizeof(wchar_t)));
}

DWORD common_controls_redirected_version()
{
    return details::common_controls_redirected_version(&new_query_buffer);
}

DWORD common_controls_version()
{
    return std::max(common_controls_dll_version(), common_controls_redirected_version());
}

} // namespace ks
