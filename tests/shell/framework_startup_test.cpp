#include "shell/framework_startup.h"

#include "platform/common_controls_version.h"
#include "support/started_program.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <locale>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// This program carries the uninstaller's manifest, which asks for the common controls 6.0.
TEST(framework_startup, common_controls_6_are_required_and_in_force_with_the_manifest)
{
    EXPECT_NO_THROW(ks::require_common_controls());
}

ks::details::query_buffer no_memory(std::size_t)
{
    throw std::bad_alloc();
}

bool later_step_ran = false;

// A failed allocation in the common-controls query (the buffer of the activation-context query) fails
// the start-up, which run_framework_startup turns into "Initialization Error" and exit code -11, and
// the steps after it do not run.
TEST(framework_startup, a_failed_allocation_in_a_step_fails_the_start_up)
{
    later_step_ran = false;
    EXPECT_FALSE(ks::details::run_startup_steps({
        [] { ks::details::common_controls_redirected_version(&no_memory); },
        [] { later_step_ran = true; },
    }));
    EXPECT_FALSE(later_step_ran);
    EXPECT_TRUE(ks::details::run_startup_steps({[] { later_step_ran = true; }}));
    EXPECT_TRUE(later_step_ran);
}

TEST(framework_startup, locale_ends_at_one_that_classifies_characters)
{
    const std::locale saved;
    EXPECT_NO_THROW(ks::set_startup_locale());
    EXPECT_TRUE(std::has_facet<std::ctype<wchar_t>>(std::locale()));
    std::locale::global(saved);
}

// Under /S the crash box goes as well, added to whatever mode the process had.
TEST(framework_startup, silent_error_mode_adds_the_three_flags)
{
    const UINT saved = ::GetErrorMode();
    ::SetErrorMode(SEM_NOALIGNMENTFAULTEXCEPT);
    ks::set_silent_error_mode();
    EXPECT_EQ(::GetErrorMode(), static_cast<UINT>(SEM_NOALIGNMENTFAULTEXCEPT | SEM_FAILCRITICALERRORS |
                                                  SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX));
    ::SetErrorMode(saved);
}

TEST(framework_startup, error_mode_adds_the_two_flags)
{
    const UINT saved = ::GetErrorMode();
    ::SetErrorMode(0);
    ks::set_startup_error_mode();
    EXPECT_EQ(::GetErrorMode(), static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
    ::SetErrorMode(saved);
}

struct probe_run {
    DWORD exit_code = 0;
    bool box_seen = false;
    std::wstring box_text;
    std::wstring box_caption;
};

BOOL CALLBACK collect_window(HWND window, LPARAM context)
{
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

// Starts a probe (on the desktop given, "station\\desktop"; empty: this process's), answers a message box
// of its with OK and returns its exit code. The bound is wide enough for a probe whose every start costs
// a minute under emulation; a normal run ends in a second.
probe_run run_probe(const wchar_t* name, const wchar_t* arguments = L"", const std::wstring& desktop = {})
{
    probe_run run;
    ks::test::program_start how(ks::test::quoted(ks::test::test_program_folder() + L"\\" + name) + arguments);
    how.desktop = desktop;
    const ks::test::started_program probe(how);
    if (!probe) {
        ADD_FAILURE() << "cannot start the probe: " << probe.start_error();
        return run;
    }
    const ULONGLONG deadline = ::GetTickCount64() + 300000;
    while (!probe.wait_for_exit(20) && ::GetTickCount64() < deadline) {
        std::vector<HWND> windows;
        ::EnumThreadWindows(probe.thread_id(), &collect_window, reinterpret_cast<LPARAM>(&windows));
        for (const HWND window : windows) {
            const HWND text = ::GetDlgItem(window, 0xFFFF);
            if (text == nullptr || run.box_seen) {
                continue;
            }
            // On a loaded machine the box can be found before its text is set: read until it has one.
            wchar_t buffer[256] = {};
            const ULONGLONG text_deadline = ::GetTickCount64() + 10000;
            while (::GetWindowTextW(text, buffer, 256) == 0 && ::GetTickCount64() < text_deadline) {
                ::Sleep(20);
            }
            run.box_text = buffer;
            ::GetWindowTextW(window, buffer, 256);
            run.box_caption = buffer;
            run.box_seen = true;
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    }
    const std::optional<DWORD> code = probe.wait_for_exit(5000);
    if (!code) {
        ADD_FAILURE() << "the probe did not end";
        return run;
    }
    run.exit_code = *code;
    return run;
}

TEST(framework_startup, passes_with_the_manifest_and_registers_the_process)
{
    const probe_run run = run_probe(L"framework_startup_probe.exe");
    EXPECT_FALSE(run.box_seen);
    EXPECT_EQ(run.exit_code, 101u);
}

// Silent, the start-up also turns off the system's crash box: nobody would answer it.
TEST(framework_startup, silent_turns_off_the_crash_box)
{
    const probe_run run = run_probe(L"framework_startup_probe.exe", L" /S");
    EXPECT_FALSE(run.box_seen);
    EXPECT_EQ(run.exit_code, 111u);
}

// Without the manifest the common controls in force are older than 6.0.
TEST(framework_startup, fails_without_the_manifest)
{
    const probe_run run = run_probe(L"framework_startup_probe_no_manifest.exe");
    EXPECT_TRUE(run.box_seen);
    EXPECT_EQ(run.box_text, L"Initialization Error");
    EXPECT_EQ(run.box_caption, L"Error");
    EXPECT_EQ(run.exit_code, static_cast<DWORD>(-11));
}

// Silent, the same failure shows nothing and ends with the same code.
TEST(framework_startup, fails_without_a_box_when_silent)
{
    // One run: every start of this probe costs a minute in the emulated 32-bit lane.
    const probe_run run = run_probe(L"framework_startup_probe_no_manifest.exe", L" -s /KeepPrivate");
    EXPECT_FALSE(run.box_seen);
    EXPECT_EQ(run.exit_code, static_cast<DWORD>(-11));
}

// A window station made without WSF_VISIBLE, as a service's is, for the life of the object.
class hidden_window_station {
public:
    hidden_window_station()
        : name_(L"ks-startup-hidden-" + std::to_wstring(::GetCurrentProcessId())),
          station_(::CreateWindowStationW(name_.c_str(), 0, WINSTA_ALL_ACCESS, nullptr))
    {
    }
    ~hidden_window_station()
    {
        if (station_ != nullptr) {
            ::CloseWindowStation(station_);
        }
    }
    hidden_window_station(const hidden_window_station&) = delete;
    hidden_window_station& operator=(const hidden_window_station&) = delete;

    bool made() const { return station_ != nullptr; }
    std::wstring desktop() const { return name_ + L"\\Default"; }

private:
    std::wstring name_;
    HWINSTA station_;
};

struct hidden_case {
    const char* name;
    const wchar_t* probe;
    DWORD exit_code;
};

class hidden_station_startup_test : public ::testing::TestWithParam<hidden_case> {};

// Without /S but where nobody sees the window station (a service, session 0), nobody could answer a box
// either: the start-up turns the crash box off, as a silent one does, and a failure ends with -11 without
// "Initialization Error".
TEST_P(hidden_station_startup_test, no_box_where_nobody_sees_it)
{
    const hidden_window_station hidden;
    ASSERT_TRUE(hidden.made()) << ::GetLastError();
    const probe_run run = run_probe(GetParam().probe, L"", hidden.desktop());
    EXPECT_FALSE(run.box_seen);
    EXPECT_EQ(run.exit_code, GetParam().exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    framework_startup, hidden_station_startup_test,
    ::testing::Values(hidden_case{"passes_with_the_crash_box_off", L"framework_startup_probe.exe", 111},
                      hidden_case{"fails_without_its_box", L"framework_startup_probe_no_manifest.exe",
                                  static_cast<DWORD>(-11)}),
    [](const ::testing::TestParamInfo<hidden_case>& info) { return std::string(info.param.name); });

} // namespace
