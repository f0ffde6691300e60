#include "shell/framework_startup.h"

#include "platform/common_controls_version.h"
#include "platform/library_search.h"
#include "platform/w2a_codecvt.h"
#include "product/application_id.h"
#include "product/running_instances.h"
#include "shell/window_station.h"

#include <windows.h>
#include <commctrl.h>

#include <locale.h>
#include <locale>
#include <stdexcept>
#include <string>

namespace ks {

namespace {

constexpr int locale_name_length = 85;

} // namespace

void set_startup_error_mode() noexcept
{
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void set_silent_error_mode() noexcept
{
    ::SetErrorMode(::GetErrorMode() | silent_error_mode);
}

void set_startup_locale()
{
    _configthreadlocale(_DISABLE_PER_THREAD_LOCALE);
    wchar_t name[locale_name_length] = {};
    const std::string user_name =
        ::LCIDToLocaleName(LOCALE_USER_DEFAULT, name, locale_name_length, 0) > 0 ? narrow_ascii(name) : std::string();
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

bool details::run_startup_steps(std::initializer_list<startup_step> steps) noexcept
{
    try {
        for (const startup_step step : steps) {
            step();
        }
        return true;
    } catch (...) {
        return false;
    }
}

void run_framework_startup(bool silent) noexcept
{
    const bool no_boxes = !boxes_can_be_answered(silent);
    if (no_boxes) {
        set_silent_error_mode();
    }
    const bool started = details::run_startup_steps({
        [] { restrict_library_search_to_system_folder(); },
        // The caller has read the command line by now, so a relative record path kept the caller's folder.
        [] { make_system_folder_current(); },
        &set_startup_error_mode,
        &set_startup_locale,
        &require_common_controls,
        &initialise_common_controls,
        &resolve_application_id,
        [] { process_instance_counter(); },
    });
    if (!started) {
        fail_initialization(no_boxes);
    }
}

void fail_initialization(bool no_box) noexcept
{
    if (!no_box) {
        ::MessageBoxW(nullptr, L"Initialization Error", nullptr, MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
    }
    ::ExitProcess(static_cast<UINT>(initialization_error_exit_code));
}

} // namespace ks
