#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ks::test {

// Deletes the listed HKEY_LOCAL_MACHINE subkeys (with everything below them) when created and again
// when destroyed, so that every test starts from and leaves a clean registry.
class registry_sandbox {
public:
    explicit registry_sandbox(std::vector<std::wstring> machine_subkeys);
    ~registry_sandbox();
    registry_sandbox(const registry_sandbox&) = delete;
    registry_sandbox& operator=(const registry_sandbox&) = delete;

    // Writes a value, creating the key; type and raw bytes exactly as given.
    static void set_value(const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data, DWORD size);
    static void set_text(const std::wstring& subkey, const wchar_t* name, const std::wstring& text,
                         DWORD type = REG_SZ);
    static void set_dword(const std::wstring& subkey, const wchar_t* name, DWORD value);
    static bool key_exists(const std::wstring& subkey);
    // Gives a key an empty access list: it still opens with MAXIMUM_ALLOWED, but nothing can be read.
    // The sandbox gives the access back before it deletes its keys.
    static void deny_all_access(const std::wstring& subkey);
    static void allow_all_access(const std::wstring& subkey);

private:
    void clear() const;
    std::vector<std::wstring> subkeys_;
};

} // namespace ks::test
