#include "platform/unique_handle.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// ks_planted.dll lies beside this program and its probe.
constexpr wchar_t planted[] = L"ks_planted.dll";

// Exit code of a program started from this one, waited for with a bound wide enough for a start under
// emulation.
DWORD run_program(const std::wstring& name)
{
    std::wstring command = L"\"" + ks::test::test_program_folder() + L"\\" + name + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        ADD_FAILURE() << "cannot start " << ::GetLastError();
        return 0xFFFFFFFF;
    }
    const ks::unique_handle process(started.hProcess);
    const ks::unique_handle thread(started.hThread);
    if (::WaitForSingleObject(process.get(), 300000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 2);
        ADD_FAILURE() << "the probe did not end";
        return 0xFFFFFFFF;
    }
    DWORD code = 0xFFFFFFFF;
    ::GetExitCodeProcess(process.get(), &code);
    return code;
}

// After the framework start-up no load by bare name looks in the program's folder.
TEST(library_loading, framework_startup_limits_later_loads_to_the_system_folder)
{
    ASSERT_TRUE(ks::test::path_exists(ks::test::test_program_folder() + L"\\" + planted));
    EXPECT_EQ(run_program(L"library_search_probe.exe"), 0u);
}

} // namespace
