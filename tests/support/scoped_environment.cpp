#include "support/scoped_environment.h"

#include <windows.h>

namespace ks::test {

scoped_environment::scoped_environment(const wchar_t* name, const std::wstring& value) : name_(name)
{
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size != 0) {
        std::wstring old(size, L'\0');
        const DWORD length = ::GetEnvironmentVariableW(name, old.data(), size);
        old.resize(length);
        previous_ = old;
    }
    ::SetEnvironmentVariableW(name, value.c_str());
}

scoped_environment::~scoped_environment()
{
    ::SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
}

} // namespace ks::test
