/*
 * Answers whether the current token belongs to the Administrators group, and creates machine-wide
 * mutexes and semaphores that everyone may open. The advapi32 functions are found by name through
 * slots that share one library object and fill themselves on first use. Inside, a failure travels
 * as a thrown HRESULT; the outer functions turn it into false or into an empty handle with a last
 * error. A security descriptor holds only pointers to its access list, owner and group, so these
 * must outlive the call that reads it.
 */
#include "platform/security.h"

#include <atomic>
#include <memory>

namespace ks {

namespace {

// Only 32-bit builds are really checked: where a pointer is not 4 bytes, the second operand is
// true and the assertion passes whatever the size.
static_assert(sizeof(SECURITY_DESCRIPTOR) == 20 || sizeof(void*) != 4, "a descriptor is 20 bytes in 32-bit code");
static_assert(sizeof(SECURITY_ATTRIBUTES) == 12 || sizeof(void*) != 4, "the attributes are 12 bytes in 32-bit code");

// The library of the security functions, kept for the life of the process, so that no function found
// in it outlives it.
system_library& security_library()
{
    // A local static is built on the first call, so the slots below exist at start-up without
    // loading the library.
    static system_library advapi32(L"advapi32.dll");
    return advapi32;
}

// One process-wide slot per function. A second caller that races the first stores the same address.
template <typename Fn> class bound_function {
public:
    // Being constexpr, it lets the slots below be initialised before any code runs; a static
    // initialiser elsewhere that calls in early still finds a usable slot.
    constexpr explicit bound_function(const char* name) noexcept : name_(name) {}

    // Raises what find_function raises. Nothing is stored in that case, so the next call looks the
    // function up again.
    Fn get()
    {
        Fn fn = slot_.load();
        if (fn == nullptr) {
            fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(details::find_function(security_library(), name_)));
            slot_.store(fn);
        }
        return fn;
    }

    // For clean-up steps, which must not raise: null when the function cannot be had.
    Fn get_or_null() noexcept
    {
        try {
            return get();
        } catch (...) {
            return nullptr;
        }
    }

private:
    const char* name_;
    std::atomic<Fn> slot_{nullptr};
};

bound_function<decltype(&::CheckTokenMembership)> check_token_membership("CheckTokenMembership");
bound_function<decltype(&::AllocateAndInitializeSid)> allocate_and_initialize_sid("AllocateAndInitializeSid");
bound_function<decltype(&::FreeSid)> free_sid("FreeSid");
bound_function<decltype(&::GetLengthSid)> get_length_sid("GetLengthSid");
bound_function<decltype(&::InitializeAcl)> initialize_acl("InitializeAcl");
bound_function<decltype(&::AddAccessAllowedAce)> add_access_allowed_ace("AddAccessAllowedAce");
bound_function<decltype(&::InitializeSecurityDescriptor)>
    initialize_security_descriptor("InitializeSecurityDescriptor");
bound_function<decltype(&::SetSecurityDescriptorDacl)> set_security_descriptor_dacl("SetSecurityDescriptorDacl");
bound_function<decltype(&::SetSecurityDescriptorOwner)> set_security_descriptor_owner("SetSecurityDescriptorOwner");
bound_function<decltype(&::SetSecurityDescriptorGroup)> set_security_descriptor_group("SetSecurityDescriptorGroup");
bound_function<decltype(&::IsValidSecurityDescriptor)> is_valid_security_descriptor("IsValidSecurityDescriptor");
bound_function<decltype(&::ImpersonateSelf)> impersonate_self("ImpersonateSelf");
bound_function<decltype(&::RevertToSelf)> revert_to_self("RevertToSelf");
bound_function<decltype(&::OpenThreadToken)> open_thread_token("OpenThreadToken");
bound_function<decltype(&::OpenProcessToken)> open_process_token("OpenProcessToken");
bound_function<decltype(&::AccessCheck)> access_check("AccessCheck");

// Raises the HRESULT of the last error when a call that reports failure with FALSE failed.
void check(BOOL succeeded)
{
    if (!succeeded) {
        throw details::hresult_from_last_error(::GetLastError());
    }
}

// A well-known group, freed through FreeSid on every path.
class sid_owner {
public:
    sid_owner(SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD first, DWORD second)
    {
        // count tells how many of the sub-authorities are used; the rest are passed as 0. If check
        // raises here, the object never came to exist and its destructor does not run.
        check(allocate_and_initialize_sid.get()(&authority, count, first, second, 0, 0, 0, 0, 0, 0, &sid_));
    }
    ~sid_owner()
    {
        if (sid_ != nullptr) {
            // FreeSid answers null on success; there is nothing to do about a failure here.
            if (const auto free = free_sid.get_or_null()) {
                free(sid_);
            }
        }
    }
    // A copy would free the same SID twice. With no move either, the two functions below can
    // return one by value only because C++17 builds the result directly in the caller's object.
    sid_owner(const sid_owner&) = delete;
    sid_owner& operator=(const sid_owner&) = delete;
    PSID get() const noexcept { return sid_; }

private:
    PSID sid_ = nullptr;
};

sid_owner administrators_group()
{
    // Two sub-authorities, 32 and 544, under authority 5: S-1-5-32-544.
    return sid_owner(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
}

sid_owner everyone_group()
{
    // One sub-authority, so the last argument is unused: S-1-1-0.
    return sid_owner(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID, 0);
}

// Room for a descriptor of this architecture, aligned for it.
std::unique_ptr<SECURITY_DESCRIPTOR> new_security_descriptor()
{
    auto descriptor = std::make_unique<SECURITY_DESCRIPTOR>();
    // Leaves a descriptor without owner, group or access list. The setters called later store
    // pointers in it, not copies.
    check(initialize_security_descriptor.get()(descriptor.get(), SECURITY_DESCRIPTOR_REVISION));
    return descriptor;
}

// An access list of one access-allowed entry; DWORD-aligned storage, as an access list must be.
std::unique_ptr<DWORD[]> new_single_entry_acl(PSID sid, ACCESS_MASK access)
{
    // The entry's structure already counts the first DWORD of the SID, so that DWORD is taken off
    // again. For the Administrators SID of 16 bytes: 8 + 12 - 4 + 16 = 32.
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + get_length_sid.get()(sid);
    // Rounded up to whole DWORDs: 28 bytes, the size for Everyone's 12-byte SID, give (28 + 3) / 4
    // = 7 elements.
    auto storage = std::make_unique<DWORD[]>((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    ACL* const acl = reinterpret_cast<ACL*>(storage.get());
    check(initialize_acl.get()(acl, size, ACL_REVISION));
    // The entry receives its own copy of the SID, so the caller may free the SID once the list is
    // built.
    check(add_access_allowed_ace.get()(acl, ACL_REVISION, access, sid));
    return storage;
}

} // namespace

HRESULT details::hresult_from_last_error(DWORD error) noexcept
{
    // Converting 0 would give S_OK, and a failed call would be raised as a success.
    if (error == 0) {
        return E_FAIL;
    }
    // A value with the top bit set is already an HRESULT and passes unchanged, as 0x80070005 does;
    // the plain code 5 is converted to that same value below.
    if (static_cast<LONG>(error) < 0) {
        return static_cast<HRESULT>(error);
    }
    return HRESULT_FROM_WIN32(error);
}

FARPROC details::find_function(system_library& library, const char* name)
{
    if (library.module() == nullptr) {
        // The thrown type must be exactly HRESULT, since that is the handler that sends
        // is_user_administrator on to the access check.
        throw static_cast<HRESULT>(E_UNEXPECTED);
    }
    const FARPROC found = library.function(name);
    if (found == nullptr) {
        throw static_cast<HRESULT>(E_NOTIMPL);
    }
    return found;
}

bool details::administrator_by_membership()
{
    const sid_owner administrators = administrators_group();
    BOOL member = FALSE;
    // A null token stands for the calling thread's impersonation token or, when it has none, for
    // the identity of the process.
    check(check_token_membership.get()(nullptr, administrators.get(), &member));
    return member != FALSE;
}

// Builds a descriptor that grants access to the Administrators group alone, then asks whether the
// current token would be let in.
bool details::administrator_by_access_check()
{
    // These bits mean something only in this function; the list, the mapping and the request must
    // agree on them.
    constexpr DWORD access_read = 1;
    constexpr DWORD access_write = 2;
    // AccessCheck accepts only an impersonation token, so the thread first takes one on that
    // copies its process.
    check(impersonate_self.get()(SecurityImpersonation));
    // Set up only after the impersonation succeeded, and declared before the token, so that it
    // runs after the token is closed, on every way out.
    const auto revert = make_scope_exit([] {
        if (const auto revert_to = revert_to_self.get_or_null()) {
            revert_to();
        }
    });

    unique_handle token;
    if (!open_thread_token.get()(::GetCurrentThread(), TOKEN_QUERY, FALSE, token.put())) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_NO_TOKEN) {
            throw hresult_from_last_error(error);
        }
        check(open_process_token.get()(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
    }

    // The SID and the list are declared before the descriptor that points at them, so they are
    // destroyed after it.
    const sid_owner administrators = administrators_group();
    const auto acl = new_single_entry_acl(administrators.get(), access_read | access_write);
    const auto descriptor = new_security_descriptor();
    check(set_security_descriptor_dacl.get()(descriptor.get(), TRUE, reinterpret_cast<ACL*>(acl.get()), FALSE));
    // AccessCheck refuses a descriptor that lacks an owner or a group, so both are set although
    // the question concerns only the list.
    check(set_security_descriptor_owner.get()(descriptor.get(), administrators.get(), FALSE));
    check(set_security_descriptor_group.get()(descriptor.get(), administrators.get(), FALSE));
    if (!is_valid_security_descriptor.get()(descriptor.get())) {
        throw static_cast<HRESULT>(E_UNEXPECTED);
    }

    GENERIC_MAPPING mapping{access_read, access_write, 0, access_read | access_write};
    // Room for the privilege set AccessCheck may fill; 20 bytes hold one privilege.
    DWORD privileges[5] = {};
    DWORD privileges_size = sizeof privileges;
    DWORD granted = 0;
    BOOL status = FALSE;
    // Two separate answers: the returned BOOL says whether the check could run, and a failure
    // raises; status says whether access was granted.
    check(access_check.get()(descriptor.get(), token.get(), access_read, &mapping,
                             reinterpret_cast<PPRIVILEGE_SET>(privileges), &privileges_size, &granted, &status));
    return status != FALSE;
}

bool details::is_user_administrator(membership_test membership) noexcept
{
    try {
        // An HRESULT raised here passes through the empty handler to the access check below. Any
        // other exception, such as a failed allocation, answers false at once.
        return membership();
    } catch (HRESULT) {
    } catch (...) {
        return false;
    }
    try {
        return administrator_by_access_check();
    } catch (...) {
        return false;
    }
}

bool is_user_administrator() noexcept
{
    return details::is_user_administrator(&details::administrator_by_membership);
}

unique_handle details::create_global_object(const std::wstring& name, ACCESS_MASK all_access, bool mutex,
                                            bool initial_owner, LONG initial_count, LONG maximum_count)
{
    const std::wstring global_name = L"Global\\" + name;
    // Declared outside the try block because the attributes point at the descriptor, and it at the
    // list, until the create call has returned.
    std::unique_ptr<DWORD[]> acl;
    std::unique_ptr<SECURITY_DESCRIPTOR> descriptor;
    try {
        {
            // The SID is needed only while the list is built, so it is freed at the end of this
            // inner block.
            const sid_owner everyone = everyone_group();
            acl = new_single_entry_acl(everyone.get(), all_access);
        }
        descriptor = new_security_descriptor();
        check(set_security_descriptor_dacl.get()(descriptor.get(), TRUE, reinterpret_cast<ACL*>(acl.get()), FALSE));
    } catch (...) {
        ::SetLastError(ERROR_CAN_NOT_COMPLETE);
        return unique_handle();
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor.get();
    attributes.bInheritHandle = FALSE;
    // initial_owner counts only for a mutex and the two counts only for a semaphore; the callers
    // pass false or 0 for what does not apply.
    unique_handle handle(mutex ? ::CreateMutexW(&attributes, initial_owner, global_name.c_str())
                               : ::CreateSemaphoreW(&attributes, initial_count, maximum_count, global_name.c_str()));
    // Read before the memory is freed, which could change it, and put back afterwards: callers
    // tell a new object from an existing one by this value.
    const DWORD error = ::GetLastError();
    descriptor.reset();
    acl.reset();
    ::SetLastError(error);
    return handle;
}

unique_handle create_global_mutex(bool initial_owner, const std::wstring& name)
{
    return details::create_global_object(name, MUTEX_ALL_ACCESS, true, initial_owner, 0, 0);
}

unique_handle create_global_semaphore(LONG initial_count, LONG maximum_count, const std::wstring& name)
{
    return details::create_global_object(name, SEMAPHORE_ALL_ACCESS, false, false, initial_count, maximum_count);
}

} // namespace ks
