#pragma once

#include "localisation/language.h"
#include "platform/unique_handle.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace ks::test {

// Loads the tests' own resource module (ks_test_resources.dll beside the test program) and makes it
// the language object's resource module; gives the executable back as resource module at the end.
class test_resource_module {
public:
    explicit test_resource_module(DWORD load_flags = 0)
    {
        const std::wstring path = test_program_folder() + L"\\ks_test_resources.dll";
        module_.reset(::LoadLibraryExW(path.c_str(), nullptr, load_flags));
        const DWORD error = ::GetLastError();
        EXPECT_TRUE(module_) << "cannot load the test resources, error " << error;
        current_language().set_resource_module(module_.get());
    }
    ~test_resource_module() { current_language().set_resource_module(nullptr); }
    test_resource_module(const test_resource_module&) = delete;
    test_resource_module& operator=(const test_resource_module&) = delete;

    HMODULE get() const noexcept { return module_.get(); }

private:
    unique_hmodule module_;
};

} // namespace ks::test
