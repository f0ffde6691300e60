/*
 * Each constructor saves the variable's current value before it changes it, and the destructor
 * writes that value back or removes the variable.
 */
#include "support/scoped_environment.h"

#include <windows.h>

namespace ks::test {

namespace {

std::optional<std::wstring> current_value(const wchar_t* name)
{
    // The size counts the null, so a variable set to nothing gives 1 and only a failed lookup
    // gives 0. That keeps "empty" apart from "absent" when restoring.
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length);
    return value;
}

} // namespace

scoped_environment::scoped_environment(const wchar_t* name, const std::wstring& value)
    : name_(name), previous_(current_value(name))
{
    ::SetEnvironmentVariableW(name, value.c_str());
}

scoped_environment::scoped_environment(const wchar_t* name, std::nullopt_t)
    : name_(name), previous_(current_value(name))
{
    ::SetEnvironmentVariableW(name, nullptr);
}

scoped_environment::~scoped_environment()
{
    ::SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
}

} // namespace ks::test
