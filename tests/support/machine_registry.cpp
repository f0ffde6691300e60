/*
 * Writes, reads and removes keys under HKEY_LOCAL_MACHINE, and reads or preserves the session
 * manager's list of pending renames. set_text and set_dword go through set_value, which creates
 * the key and throws on failure. delete_key_tree first gives access back through set_tree_access,
 * since a key with an empty access list cannot be opened for deletion. The view is combined with
 * the access rights of each open, so a key must be read and deleted with the view it was written
 * in.
 */
#include "support/machine_registry.h"

#include "platform/unique_handle.h"

#include <stdexcept>
#include <vector>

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
    // Opened after the new list is set: when access is given back, this open needs a right that
    // only the new list grants.
    unique_hkey key;
    if (::RegOpenKeyExW(parent, subkey.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | view, key.put()) != ERROR_SUCCESS) {
        return;
    }
    // A key name has at most 255 characters, so 256 leaves room for the terminator.
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // Reset on every pass, because the call replaces it with the length of the name it found.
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
    // The size is in bytes and includes the terminator: "ab" gives (2 + 1) * 2 = 6. It counts
    // text.size(), so nulls inside a multi-string text are written too.
    set_value(view, subkey, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void set_dword(REGSAM view, const std::wstring& subkey, const wchar_t* name, DWORD value)
{
    set_value(view, subkey, name, REG_DWORD, &value, sizeof(value));
}

bool key_exists(REGSAM view, const std::wstring& subkey)
{
    unique_hkey key;
    // Also false for a key that exists but cannot be opened for reading.
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

std::wstring text_value(REGSAM view, const std::wstring& subkey, const wchar_t* name)
{
    unique_hkey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | view, key.put()) != ERROR_SUCCESS) {
        return {};
    }
    // Text that does not fit into 1024 characters with its terminator makes the read fail and
    // gives an empty result.
    wchar_t text[1024] = {};
    DWORD size = sizeof text;
    if (::RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
        return {};
    }
    return text;
}

void set_tree_access(REGSAM view, const std::wstring& subkey, bool allow)
{
    // A list without entries grants nothing, whereas a null list grants everything, so the two
    // must not be confused.
    ACL empty{};
    ::InitializeAcl(&empty, sizeof(empty), ACL_REVISION);
    set_access_below(HKEY_LOCAL_MACHINE, subkey, view, allow ? nullptr : &empty);
}

void delete_key_tree(REGSAM view, const std::wstring& subkey)
{
    set_tree_access(view, subkey, true);
    {
        // This handle is closed at the end of the block, before the key itself is deleted.
        // RegDeleteTreeW with a null subkey only empties the key, and RegDeleteKeyExW needs it
        // free of subkeys.
        unique_hkey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_ALL_ACCESS | view, key.put()) != ERROR_SUCCESS) {
            return;
        }
        ::RegDeleteTreeW(key.get(), nullptr);
    }
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), view, 0);
}

std::vector<std::wstring> restart_deletions()
{
    std::vector<std::wstring> paths;
    DWORD size = 0;
    const wchar_t* const key = L"System\\CurrentControlSet\\Control\\Session Manager";
    const wchar_t* const name = L"PendingFileRenameOperations";
    // This first call only asks for the size in bytes.
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return paths;
    }
    // The two extra zero characters keep the last string terminated inside the buffer.
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 2, L'\0');
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_MULTI_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
        return paths;
    }
    // Pairs of a source and a target; an empty target deletes the source.
    std::vector<std::wstring> strings;
    // Runs to the end of the data rather than to the first empty string, because an empty string
    // here is a deletion's target. A source, its empty target and the list's terminator give three
    // strings.
    for (const wchar_t* at = value.data(); at < value.data() + size / sizeof(wchar_t);) {
        const std::wstring one = at;
        strings.push_back(one);
        at += one.size() + 1;
    }
    // Stops before an unpaired last string, such as the one made by the list's terminator.
    for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
        if (strings[i + 1].empty() && !strings[i].empty()) {
            const std::wstring& source = strings[i];
            paths.push_back(source.rfind(L"\\??\\", 0) == 0 ? source.substr(4) : source);
        }
    }
    return paths;
}

namespace {

const wchar_t restart_operations_key[] = L"System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t restart_operations_name[] = L"PendingFileRenameOperations";

} // namespace

// Measures the value first and then copies it as raw bytes, so that the empty targets inside it
// are put back unchanged.
saved_restart_operations::saved_restart_operations()
{
    present_ = ::RegGetValueW(HKEY_LOCAL_MACHINE, restart_operations_key, restart_operations_name, RRF_RT_REG_MULTI_SZ,
                              nullptr, nullptr, &size_) == ERROR_SUCCESS;
    if (present_) {
        bytes_.resize(size_);
        present_ = ::RegGetValueW(HKEY_LOCAL_MACHINE, restart_operations_key, restart_operations_name,
                                  RRF_RT_REG_MULTI_SZ, nullptr, bytes_.data(), &size_) == ERROR_SUCCESS;
    }
}

saved_restart_operations::~saved_restart_operations()
{
    // Without a saved copy the value is deleted, together with entries added during the object's
    // life.
    if (present_) {
        ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, restart_operations_key, restart_operations_name, REG_MULTI_SZ,
                          bytes_.data(), size_);
    } else {
        ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, restart_operations_key, restart_operations_name);
    }
}

} // namespace ks::test
