// Linked into every test program, so that the 32-bit lane's handling of a hung emulated process can be
// shown on demand: when KS_SMOKE32_FORCE_HANG names a test (suite.name, as GoogleTest prints it) and
// KS_SMOKE32_FORCE_HANG_MARKER names a file that does not exist yet, that test creates the file as it
// starts and then waits for ever, silent, as a process caught by the emulator does. The file makes it
// happen once, so the run that resumes after the hang passes. Without both variables nothing changes.
#include "platform/unique_handle.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

std::string environment_value(const char* name)
{
    const DWORD size = ::GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::string value(size, '\0');
    value.resize(::GetEnvironmentVariableA(name, value.data(), size));
    return value;
}

class forced_hang_listener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        const std::string test = environment_value("KS_SMOKE32_FORCE_HANG");
        const std::string marker = environment_value("KS_SMOKE32_FORCE_HANG_MARKER");
        if (test.empty() || marker.empty() || test != std::string(info.test_suite_name()) + "." + info.name()) {
            return;
        }
        // CREATE_NEW succeeds for one start only: the marker's creation is the "once".
        const ks::unique_file created{
            ::CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (!created) {
            return;
        }
        for (;;) {
            ::Sleep(INFINITE);
        }
    }
};

// The default printer was added when GoogleTest's instance was made, so it prints "[ RUN      ]" for
// the test (and flushes) before this listener holds the test.
[[maybe_unused]] const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new forced_hang_listener);
    return true;
}();

} // namespace
