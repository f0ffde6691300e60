#pragma once

#include <optional>
#include <string>

namespace ks::test {

// Sets an environment variable of this process (and so of the programs it starts) for one scope and
// puts back the value it had, or its absence, at the end; a test leaves no setting to the next one.
class scoped_environment {
public:
    scoped_environment(const wchar_t* name, const std::wstring& value);
    // Removes the variable for the scope.
    scoped_environment(const wchar_t* name, std::nullopt_t);
    ~scoped_environment();
    scoped_environment(const scoped_environment&) = delete;
    scoped_environment& operator=(const scoped_environment&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> previous_;
};

} // namespace ks::test
