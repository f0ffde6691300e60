#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Keys and values under HKEY_LOCAL_MACHINE as an installer writes them and a test or the demo reads them
// back. `view` is 0 for the program's own registry view or KEY_WOW64_32KEY / KEY_WOW64_64KEY.
namespace ks::test {

// Writes a value, creating the key; type and raw bytes exactly as given. Throws std::runtime_error when
// it cannot.
void set_value(REGSAM view, const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data, DWORD size);
void set_text(REGSAM view, const std::wstring& subkey, const wchar_t* name, const std::wstring& text,
              DWORD type = REG_SZ);
void set_dword(REGSAM view, const std::wstring& subkey, const wchar_t* name, DWORD value);

bool key_exists(REGSAM view, const std::wstring& subkey);
// A text value; empty when the key or the value is absent or cannot be read.
std::wstring text_value(REGSAM view, const std::wstring& subkey, const wchar_t* name);

// Gives a key and every key below it an empty access list (it still opens with MAXIMUM_ALLOWED, but
// nothing can be read), or all access back.
void set_tree_access(REGSAM view, const std::wstring& subkey, bool allow);

// Deletes a key with everything below it, giving access back first. A missing key is fine.
void delete_key_tree(REGSAM view, const std::wstring& subkey);

// The paths marked for deletion at the next restart: the entries of the session manager's
// PendingFileRenameOperations whose target is empty, without their "\\??\\" prefix, in order.
std::vector<std::wstring> restart_deletions();

// The session manager's list of renames and deletions for the next restart, put back as it was when the
// object ends.
class saved_restart_operations {
public:
    saved_restart_operations();
    ~saved_restart_operations();
    saved_restart_operations(const saved_restart_operations&) = delete;
    saved_restart_operations& operator=(const saved_restart_operations&) = delete;

private:
    bool present_ = false;
    DWORD size_ = 0;
    std::vector<BYTE> bytes_;
};

} // namespace ks::test
