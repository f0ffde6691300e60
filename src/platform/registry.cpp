#include "platform/registry.h"

#include "platform/system_error.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ks {

unique_hkey open_machine_key(const std::wstring& subkey)
{
    unique_hkey key;
    const LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, MAXIMUM_ALLOWED, key.put());
    if (status == ERROR_FILE_NOT_FOUND) {
        return {};
    }
    if (status != ERROR_SUCCESS) {
        throw_system_error(static_cast<DWORD>(status), "RegOpenKeyExW");
    }
    return key;
}

std::optional<std::wstring> text_from_value_data(DWORD type, const BYTE* data, DWORD size)
{
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size % sizeof(wchar_t) != 0) {
        return std::nullopt;
    }
    if (size == 0) {
        return std::wstring();
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data, size);
    if (text.back() != L'\0') {
        return std::nullopt;
    }
    text.pop_back();
    return text;
}

std::optional<std::wstring> read_text_value(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (status != ERROR_SUCCESS) {
        throw_system_error(static_cast<DWORD>(status), "RegQueryValueExW");
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return std::nullopt;
    }
    std::vector<BYTE> data(size);
    status = ::RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (status != ERROR_SUCCESS) {
        throw_system_error(static_cast<DWORD>(status), "RegQueryValueExW");
    }
    // The value may have shrunk between the two queries: judge only what was read.
    return text_from_value_data(type, data.data(), std::min<DWORD>(size, static_cast<DWORD>(data.size())));
}

std::optional<DWORD> read_dword_value(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    BYTE data[16] = {};
    DWORD size = sizeof(data);
    const LSTATUS status = ::RegQueryValueExW(key, name, nullptr, &type, data, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (status == ERROR_MORE_DATA) {
        if (type != REG_DWORD) {
            return std::nullopt;
        }
        throw_system_error(ERROR_INVALID_DATA, "REG_DWORD size");
    }
    if (status != ERROR_SUCCESS) {
        throw_system_error(static_cast<DWORD>(status), "RegQueryValueExW");
    }
    if (type != REG_DWORD) {
        return std::nullopt;
    }
    if (size != sizeof(DWORD)) {
        throw_system_error(ERROR_INVALID_DATA, "REG_DWORD size");
    }
    DWORD value = 0;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

} // namespace ks
