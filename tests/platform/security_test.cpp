#include "platform/security.h"

#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <aclapi.h>

#include <string>

namespace {

using ks::unique_handle;

std::wstring unique_name(const wchar_t* what)
{
    return std::wstring(L"ks-test-security-") + what + L"-" + std::to_wstring(::GetCurrentProcessId());
}

TEST(security_binding, hresult_of_the_last_error)
{
    struct row {
        DWORD error;
        HRESULT expected;
    };
    const row rows[] = {
        {0, E_FAIL},
        {ERROR_ACCESS_DENIED, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {ERROR_NO_TOKEN, static_cast<HRESULT>(0x800703F0)},
        {static_cast<DWORD>(E_OUTOFMEMORY), E_OUTOFMEMORY},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.error);
        EXPECT_EQ(ks::details::hresult_from_last_error(r.error), r.expected);
    }
}

TEST(security_binding, missing_library_and_missing_function_raise_plain_values)
{
    ks::system_library advapi32(L"advapi32.dll");
    EXPECT_NE(ks::details::find_function(advapi32, "AccessCheck"), nullptr);
    try {
        ks::details::find_function(advapi32, "NoSuchSecurityFunction");
        ADD_FAILURE() << "no error raised";
    } catch (HRESULT raised) {
        EXPECT_EQ(raised, E_NOTIMPL);
    }
    try {
        ks::system_library missing(L"ks-no-such-library.dll");
        ks::details::find_function(missing, "AccessCheck");
        ADD_FAILURE() << "no error raised";
    } catch (HRESULT raised) {
        EXPECT_EQ(raised, E_UNEXPECTED);
    }
}

// Under Wine every process runs as an administrator: both methods say so.
TEST(is_user_administrator, both_methods_see_the_administrators_group)
{
    EXPECT_TRUE(ks::details::administrator_by_membership());
    EXPECT_TRUE(ks::details::administrator_by_access_check());
    EXPECT_TRUE(ks::is_user_administrator());
}

bool membership_not_bound()
{
    throw static_cast<HRESULT>(E_NOTIMPL);
}
bool membership_says_no()
{
    return false;
}

TEST(is_user_administrator, access_check_decides_when_membership_cannot_run)
{
    EXPECT_TRUE(ks::details::is_user_administrator(&membership_not_bound));
    EXPECT_FALSE(ks::details::is_user_administrator(&membership_says_no));
}

// The thread impersonates a copy of its process token in which Administrators is for deny only, as
// for an administrator who runs without elevation: the membership test does not count the group, and
// neither does AccessCheck for such a token. (The access-check method itself examines a copy of the
// process token, since it impersonates itself first.)
TEST(is_user_administrator, administrators_for_deny_only)
{
    unique_handle process_token;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, process_token.put()));
    BYTE sid_buffer[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof sid_buffer;
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid_buffer, &sid_size));
    SID_AND_ATTRIBUTES disabled{sid_buffer, 0};
    unique_handle restricted;
    ASSERT_TRUE(::CreateRestrictedToken(process_token.get(), 0, 1, &disabled, 0, nullptr, 0, nullptr, restricted.put()))
        << ::GetLastError();
    unique_handle impersonation;
    ASSERT_TRUE(::DuplicateToken(restricted.get(), SecurityImpersonation, impersonation.put()));
    ASSERT_TRUE(::SetThreadToken(nullptr, impersonation.get()));
    const auto revert = ks::make_scope_exit([] { ::RevertToSelf(); });

    EXPECT_FALSE(ks::details::administrator_by_membership());
    EXPECT_FALSE(ks::is_user_administrator());

    // AccessCheck itself with this token, against a descriptor that grants only Administrators.
    BYTE acl_buffer[64] = {};
    ACL* acl = reinterpret_cast<ACL*>(acl_buffer);
    ASSERT_TRUE(::InitializeAcl(acl, sizeof acl_buffer, ACL_REVISION));
    ASSERT_TRUE(::AddAccessAllowedAce(acl, ACL_REVISION, 3, sid_buffer));
    SECURITY_DESCRIPTOR descriptor{};
    ASSERT_TRUE(::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
    ASSERT_TRUE(::SetSecurityDescriptorOwner(&descriptor, sid_buffer, FALSE));
    ASSERT_TRUE(::SetSecurityDescriptorGroup(&descriptor, sid_buffer, FALSE));
    GENERIC_MAPPING mapping{1, 2, 0, 3};
    DWORD privileges[5] = {};
    DWORD privileges_size = sizeof privileges;
    DWORD granted = 0;
    BOOL status = TRUE;
    ASSERT_TRUE(::AccessCheck(&descriptor, impersonation.get(), 1, &mapping,
                              reinterpret_cast<PPRIVILEGE_SET>(privileges), &privileges_size, &granted, &status))
        << ::GetLastError();
    EXPECT_FALSE(status);
    EXPECT_EQ(granted, 0u);
}

// The access list a global object carries: one entry, Everyone with the given access.
void expect_everyone_only(HANDLE object, ACCESS_MASK access)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                &descriptor),
              DWORD{ERROR_SUCCESS});
    const ks::unique_hlocal owner(descriptor);
    ASSERT_NE(dacl, nullptr);
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, access);
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    ASSERT_TRUE(::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
    EXPECT_TRUE(::EqualSid(const_cast<DWORD*>(&allowed->SidStart), everyone));
}

TEST(global_objects, mutex_in_the_global_namespace_open_to_everyone)
{
    const std::wstring name = unique_name(L"mutex");
    const unique_handle mutex = ks::create_global_mutex(false, name);
    EXPECT_EQ(::GetLastError(), DWORD{0});
    ASSERT_TRUE(mutex);
    expect_everyone_only(mutex.get(), MUTEX_ALL_ACCESS);
    const unique_handle global(::OpenMutexW(SYNCHRONIZE, FALSE, (L"Global\\" + name).c_str()));
    EXPECT_TRUE(global);
    // The same name without the prefix is another object.
    const unique_handle local(::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    EXPECT_FALSE(local);

    const unique_handle again = ks::create_global_mutex(false, name);
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
    EXPECT_TRUE(again);
}

TEST(global_objects, semaphore_with_its_counts_open_to_everyone)
{
    const std::wstring name = unique_name(L"semaphore");
    const unique_handle semaphore = ks::create_global_semaphore(0, 0x7FFFFFFF, name);
    EXPECT_EQ(::GetLastError(), DWORD{0});
    ASSERT_TRUE(semaphore);
    expect_everyone_only(semaphore.get(), SEMAPHORE_ALL_ACCESS);
    EXPECT_EQ(::WaitForSingleObject(semaphore.get(), 0), DWORD{WAIT_TIMEOUT});
    LONG previous = -1;
    ASSERT_TRUE(::ReleaseSemaphore(semaphore.get(), 0x7FFFFFFF, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(::ReleaseSemaphore(semaphore.get(), 1, &previous));

    const unique_handle again = ks::create_global_semaphore(0, 0x7FFFFFFF, name);
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
    EXPECT_TRUE(again);
}

TEST(global_objects, create_failure_keeps_the_create_calls_error)
{
    // A name that is a mutex cannot be opened as a semaphore.
    const std::wstring name = unique_name(L"clash");
    const unique_handle mutex = ks::create_global_mutex(false, name);
    ASSERT_TRUE(mutex);
    const unique_handle semaphore = ks::create_global_semaphore(0, 1, name);
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_FALSE(semaphore);
}

} // namespace
