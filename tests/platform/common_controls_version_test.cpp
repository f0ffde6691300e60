#include "platform/common_controls_version.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <new>

namespace {

// ks_planted.dll lies beside this program; its DllGetVersion answers 9.9.
constexpr wchar_t planted[] = L"ks_planted.dll";

// This program carries the uninstaller's manifest, which asks for the common controls 6.0.
TEST(common_controls_version, common_controls_6_are_in_force_with_the_manifest)
{
    EXPECT_GE(ks::common_controls_redirected_version(), ks::common_controls_6);
    EXPECT_GE(ks::common_controls_version(), ks::common_controls_6);
    EXPECT_EQ(ks::common_controls_version(),
              std::max(ks::common_controls_dll_version(), ks::common_controls_redirected_version()));
}

// The probe asks only the system folder's library for its version.
TEST(common_controls_version, never_loads_a_library_beside_the_program)
{
    ASSERT_TRUE(ks::test::path_exists(ks::test::test_program_folder() + L"\\" + planted));
    EXPECT_EQ(ks::library_dll_version(planted), 0u);
    EXPECT_EQ(::GetModuleHandleW(planted), nullptr);
    // The system folder's own library is still asked.
    EXPECT_GE(ks::library_dll_version(L"shell32.dll"), 0x40000u);
}

std::size_t units_asked = 0;

ks::details::query_buffer no_memory(std::size_t count)
{
    units_asked = count;
    throw std::bad_alloc();
}

// The query's buffer cannot be had: the failure reaches the caller, whose handler decides, instead of
// ending the process.
TEST(common_controls_version, a_failed_allocation_is_raised_to_the_caller)
{
    units_asked = 0;
    EXPECT_THROW(ks::details::common_controls_redirected_version(&no_memory), std::bad_alloc);
    // The redirection was found and the query sized, so the allocation was the step that failed.
    EXPECT_GE(units_asked * sizeof(ULONGLONG), sizeof(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION));
}

} // namespace
