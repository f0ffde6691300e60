#include "support/registry_sandbox.h"

#include "platform/unique_handle.h"

#include <stdexcept>

namespace ks::test {

registry_sandbox::registry_sandbox(std::vector<std::wstring> machine_subkeys) : subkeys_(std::move(machine_subkeys))
{
    clear();
}

registry_sandbox::~registry_sandbox()
{
    clear();
}

namespace {

// Sets the access list of a key and of every key below it: null gives everyone all access.
void set_tree_access(HKEY parent, const std::wstring& subkey, ACL* acl)
{
    // The access list is changed through a handle of its own: a key that grants nothing still lets its
    // owner change its access list, but nothing else.
    {
        unique_hkey dac;
        if (::RegOpenKeyExW(parent, subkey.c_str(), 0, WRITE_DAC, dac.put()) != ERROR_SUCCESS) {
            return;
        }
        SECURITY_DESCRIPTOR sd{};
        ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        ::SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
        ::RegSetKeySecurity(dac.get(), DACL_SECURITY_INFORMATION, &sd);
    }
    unique_hkey key;
    if (::RegOpenKeyExW(parent, subkey.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, key.put()) != ERROR_SUCCESS) {
        return;
    }
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (::RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        set_tree_access(key.get(), name, acl);
    }
}

} // namespace

void registry_sandbox::deny_all_access(const std::wstring& subkey)
{
    ACL acl{};
    ::InitializeAcl(&acl, sizeof(acl), ACL_REVISION);
    set_tree_access(HKEY_LOCAL_MACHINE, subkey, &acl);
}

void registry_sandbox::allow_all_access(const std::wstring& subkey)
{
    set_tree_access(HKEY_LOCAL_MACHINE, subkey, nullptr);
}

void registry_sandbox::clear() const
{
    for (const std::wstring& subkey : subkeys_) {
        set_tree_access(HKEY_LOCAL_MACHINE, subkey, nullptr);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, subkey.c_str());
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, subkey.c_str());
    }
}

void registry_sandbox::set_value(const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data,
                                 DWORD size)
{
    unique_hkey key;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("RegCreateKeyExW failed");
    }
    if (::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size) != ERROR_SUCCESS) {
        throw std::runtime_error("RegSetValueExW failed");
    }
}

void registry_sandbox::set_text(const std::wstring& subkey, const wchar_t* name, const std::wstring& text, DWORD type)
{
    set_value(subkey, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void registry_sandbox::set_dword(const std::wstring& subkey, const wchar_t* name, DWORD value)
{
    set_value(subkey, name, REG_DWORD, &value, sizeof(value));
}

bool registry_sandbox::key_exists(const std::wstring& subkey)
{
    unique_hkey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

} // namespace ks::test
