#include "shell/framework_startup.h"

#include "platform/library_search.h"
#include "platform/system_library.h"
#include "platform/unique_handle.h"
#include "product/application_id.h"
#include "product/running_instances.h"

#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <locale.h>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>

namespace ks {

namespace {

constexpr int locale_name_length = 85;
constexpr wchar_t common_controls_module[] = L"comctl32.dll";

// Locale names are plain ASCII; a name that is not cannot be one the library knows.
std::string ascii_name(const wchar_t* name)
{
    std::string narrow;
    for (; *name != L'\0'; ++name) {
        if (*name >= 0x80) {
            return {};
        }
        narrow += static_cast<char>(*name);
    }
    return narrow;
}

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

} // namespace

void set_startup_error_mode() noexcept
{
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void set_startup_locale()
{
    _configthreadlocale(_DISABLE_PER_THREAD_LOCALE);
    wchar_t name[locale_name_length] = {};
    const std::string user_name =
        ::LCIDToLocaleName(LOCALE_USER_DEFAULT, name, locale_name_length, 0) > 0 ? ascii_name(name) : std::string();
    // The standard library may know none of these names but "C"; the chain ends at the classic locale.
    try {
        std::locale::global(std::locale(user_name.c_str()));
    } catch (const std::exception&) {
        try {
            std::locale::global(std::locale(""));
        } catch (const std::exception&) {
            std::locale::global(std::locale::classic());
        }
    }
    if (!std::has_facet<std::ctype<wchar_t>>(std::locale())) {
        throw std::runtime_error("no character classification");
    }
}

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

DWORD common_controls_redirected_version() noexcept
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
    auto buffer = std::make_unique<ULONGLONG[]>((needed + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
    if (!::QueryActCtxW(0, data.hActCtx, &index, AssemblyDetailedInformationInActivationContext, buffer.get(), needed,
                        &needed)) {
        return 0;
    }
    const auto* info = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.get());
    if (info->lpAssemblyEncodedAssemblyIdentity == nullptr) {
        return 0;
    }
    try {
        return identity_version(std::wstring(info->lpAssemblyEncodedAssemblyIdentity,
                                             info->ulEncodedAssemblyIdentityLength / sizeof(wchar_t)));
    } catch (...) {
        return 0;
    }
}

DWORD common_controls_version() noexcept
{
    return std::max(common_controls_dll_version(), common_controls_redirected_version());
}

void require_common_controls()
{
    if (common_controls_version() < common_controls_6) {
        throw std::logic_error("logic error");
    }
}

void initialise_common_controls()
{
    INITCOMMONCONTROLSEX classes{};
    static_assert(sizeof(INITCOMMONCONTROLSEX) == 8, "InitCommonControlsEx takes the 8-byte structure");
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_LINK_CLASS;
    ::InitCommonControlsEx(&classes);
}

void run_framework_startup(bool silent) noexcept
{
    try {
        restrict_library_search_to_system_folder();
        set_startup_error_mode();
        set_startup_locale();
        require_common_controls();
        initialise_common_controls();
        resolve_application_id();
        process_instance_counter();
    } catch (...) {
        fail_initialization(silent);
    }
}

void fail_initialization(bool silent) noexcept
{
    if (!silent) {
        ::MessageBoxW(nullptr, L"Initialization Error", nullptr, MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
    }
    ::ExitProcess(static_cast<UINT>(initialization_error_exit_code));
}

} // namespace ks
