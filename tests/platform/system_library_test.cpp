/*
 * Checks that system libraries are loaded from the system folder and from nowhere else. Some tests
 * use the real loader and compare the path of the loaded module, with a planted library beside the
 * program as the counterexample. Others pass in refusing_loader, which records each call and
 * rejects the system-folder flag with a chosen error, to show which errors lead to a second
 * attempt. The recorded calls and that error are globals, so each such test sets them before
 * loading.
 */
#include "platform/system_library.h"

#include "platform/security.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// ks_planted.dll lies beside this program, the first place an ordinary search looks.
constexpr wchar_t planted[] = L"ks_planted.dll";

std::wstring system_folder()
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length);
}

std::wstring module_path(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length);
}

// True only when the folder is followed by a separator, ignoring case. For C:\Windows\System32, 19
// characters long, path[19] must be a backslash, so C:\Windows\System32x\a.dll fails. The size
// test comes first to keep that index in range.
bool starts_with_folder(const std::wstring& path, const std::wstring& folder)
{
    return path.size() > folder.size() && path[folder.size()] == L'\\' &&
           ::CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(), -1, TRUE) ==
               CSTR_EQUAL;
}

TEST(system_library, loads_a_library_of_the_system_folder)
{
    const ks::unique_hmodule module = ks::load_system_library(L"version.dll");
    ASSERT_TRUE(module);
    EXPECT_TRUE(starts_with_folder(module_path(module.get()), system_folder()));
    EXPECT_NE(::GetProcAddress(module.get(), "VerQueryValueW"), nullptr);
}

// A library beside the program (and in the current folder, which is this program's folder here) is
// never found, nor through the security binding, which finds its functions the same way.
TEST(system_library, never_finds_a_library_beside_the_program)
{
    // If the planted file were absent, the checks below would pass without proving anything.
    ASSERT_TRUE(ks::test::path_exists(ks::test::test_program_folder() + L"\\" + planted));
    ::SetLastError(0);
    const ks::unique_hmodule module = ks::load_system_library(planted);
    EXPECT_FALSE(module);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    ks::system_library bound(planted);
    EXPECT_EQ(bound.function("ks_planted_probe"), nullptr);
    try {
        // A missing function is reported by throwing a plain HRESULT, not an exception class, so
        // the handler catches that type.
        ks::details::find_function(bound, "ks_planted_probe");
        ADD_FAILURE() << "the planted library was found";
    } catch (HRESULT raised) {
        EXPECT_EQ(raised, E_UNEXPECTED);
    }
}

// What a loader that plays an older system saw, and what it answers.
struct loader_call {
    std::wstring name;
    DWORD flags;
};
// The loader is passed as a plain function pointer and cannot capture anything, so it records its
// calls here.
std::vector<loader_call> calls;
DWORD refusal = ERROR_INVALID_PARAMETER;

HMODULE WINAPI refusing_loader(LPCWSTR name, HANDLE file, DWORD flags)
{
    calls.push_back({name, flags});
    if (flags & LOAD_LIBRARY_SEARCH_SYSTEM32) {
        ::SetLastError(refusal);
        return nullptr;
    }
    // Calls without the system-folder flag go to the real loader, so the fallback really loads the
    // library.
    return ::LoadLibraryExW(name, file, flags);
}

TEST(system_library, where_the_flag_is_refused_loads_by_full_path_under_the_system_folder)
{
    calls.clear();
    refusal = ERROR_INVALID_PARAMETER;
    const ks::unique_hmodule module = ks::details::load_system_library(L"version.dll", &refusing_loader);
    EXPECT_TRUE(module);
    // ERROR_INVALID_PARAMETER means that the flag itself is unknown, so a second call follows with
    // the full path. The count is asserted first because the elements are indexed next.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, L"version.dll");
    EXPECT_EQ(calls[0].flags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32));
    EXPECT_EQ(calls[1].name, system_folder() + L"\\version.dll");
    EXPECT_EQ(calls[1].flags, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
}

// A library that is not in the system folder is not looked for anywhere else.
TEST(system_library, a_library_missing_from_the_system_folder_is_not_searched_for)
{
    calls.clear();
    refusal = ERROR_MOD_NOT_FOUND;
    ::SetLastError(0);
    const ks::unique_hmodule module = ks::details::load_system_library(planted, &refusing_loader);
    EXPECT_FALSE(module);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // ERROR_MOD_NOT_FOUND means that the flag was understood and the library is missing, so there
    // must be no second call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32));
}

TEST(system_library, binds_a_function_once_and_keeps_its_library)
{
    ks::system_library version(L"version.dll");
    const FARPROC first = version.function("VerQueryValueW");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(version.function("VerQueryValueW"), first);
    // A failed lookup gives null and leaves the library loaded, as the next check needs.
    EXPECT_EQ(version.function("NoSuchFunction"), nullptr);
    EXPECT_TRUE(starts_with_folder(module_path(version.module()), system_folder()));
}

} // namespace
