#include "support/machine_registry.h"

#include "platform/unique_handle.h"

#include <stdexcept>

namespace ks::test {

namespace {

// Sets the access list of a key and of every key below it: null gives everyone all access.
void set_access_below(HKEY parent, const std::wstring& subkey, REGSAM view, ACL* acl)
{
    // The access list is changed through a handle of its own: a key that grants nothing still lets its
    // owner change its access list, but nothing else.
    {
        unique_hkey dac;
        if (::RegOpenKeyExW(parent, subkey.c_str(), 0, WRITE_DAC | view, dac.put()) != ERROR_SUCCESS) {
            return;
        }
        SECURITY_DESCRIPTOR sd{};
        ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        ::SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
        ::RegSetKeySecurity(dac.get(), DACL_SECURITY_INFORMATION, &sd);
    }
    unique_hkey key;
    if (::RegOpenKeyExW(parent, subkey.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | view, key.put()) != ERROR_SUCCESS) {
        return;
    }
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (::RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        set_access_below(key.get(), name, view, acl);
    }
}

} // namespace

void set_value(REGSAM view, const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    unique_hkey key;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("RegCreateKeyExW failed");
    }
    if (::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size) != ERROR_SUCCESS) {
        throw std::runtime_error("RegSetValueExW failed");
    }
}

void set_text(REGSAM view, const std::wstring& subkey, const wchar_t* name, const std::wstring& text, DWORD type)
{
    set_value(view, subkey, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void set_dword(REGSAM view, const std::wstring& subkey, const wchar_t* name, DWORD value)
{
    set_value(view, subkey, name, REG_DWORD, &value, sizeof(value));
}

bool key_exists(REGSAM view, const std::wstring& subkey)
{
    unique_hkey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

std::wstring text_value(REGSAM view, const std::wstring& subkey, const wchar_t* name)
{
    unique_hkey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | view, key.put()) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t text[1024] = {};
    DWORD size = sizeof text;
    if (::RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
        return {};
    }
    return text;
}

void set_tree_access(REGSAM view, const std::wstring& subkey, bool allow)
{
    ACL empty{};
    ::InitializeAcl(&empty, sizeof(empty), ACL_REVISION);
    set_access_below(HKEY_LOCAL_MACHINE, subkey, view, allow ? nullptr : &empty);
}

void delete_key_tree(REGSAM view, const std::wstring& subkey)
{
    set_tree_access(view, subkey, true);
    {
        unique_hkey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_ALL_ACCESS | view, key.put()) != ERROR_SUCCESS) {
            return;
        }
        ::RegDeleteTreeW(key.get(), nullptr);
    }
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), view, 0);
}

} // namespace ks::test
