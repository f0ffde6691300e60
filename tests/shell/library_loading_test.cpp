#include "support/started_program.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

namespace {

// ks_planted.dll lies beside this program and its probe.
constexpr wchar_t planted[] = L"ks_planted.dll";

// Exit code of a program started from this one in the folder given (empty: this one's), waited for with a
// bound wide enough for a start under emulation.
DWORD run_program(const std::wstring& name, const std::wstring& current_folder = {})
{
    ks::test::program_start how(ks::test::quoted(ks::test::test_program_folder() + L"\\" + name));
    how.current_folder = current_folder;
    const ks::test::started_program program(how);
    if (!program) {
        ADD_FAILURE() << "cannot start " << program.start_error();
        return 0xFFFFFFFF;
    }
    const std::optional<DWORD> code = program.wait_for_exit(300000);
    if (!code) {
        ADD_FAILURE() << "the probe did not end";
        return 0xFFFFFFFF;
    }
    return *code;
}

// After the framework start-up no load by bare name looks in the program's folder, and the program sits
// in the system folder, not in the folder it was started from (which it would keep from being removed).
TEST(library_loading, framework_startup_limits_later_loads_to_the_system_folder)
{
    ASSERT_TRUE(ks::test::path_exists(ks::test::test_program_folder() + L"\\" + planted));
    const ks::test::temp_folder callers_folder;
    EXPECT_EQ(run_program(L"library_search_probe.exe", callers_folder.path()), 0u);
}

} // namespace
