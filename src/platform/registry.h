#pragma once

#include "platform/unique_handle.h"

#include <optional>
#include <string>

namespace ks {

// Opens a key under HKEY_LOCAL_MACHINE with MAXIMUM_ALLOWED and no view flag. An absent key gives an
// empty owner; any other failure raises a system error carrying the Windows code.
unique_hkey open_machine_key(const std::wstring& subkey);

// Reads a REG_SZ or REG_EXPAND_SZ value as stored (never expanded). A missing value, another type, an
// odd size or data without a final zero count as absent; any other failure raises a system error.
std::optional<std::wstring> read_text_value(HKEY key, const wchar_t* name);

// The text that value data of a type stands for, by the rules above; nullopt where it counts as absent.
std::optional<std::wstring> text_from_value_data(DWORD type, const BYTE* data, DWORD size);

// Reads a REG_DWORD value. A missing value or another type is absent; a REG_DWORD whose size is not
// four bytes raises a system error with ERROR_INVALID_DATA, as does any other failure.
std::optional<DWORD> read_dword_value(HKEY key, const wchar_t* name);

} // namespace ks
