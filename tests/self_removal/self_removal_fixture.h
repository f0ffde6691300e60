#pragma once

#include "platform/unique_handle.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ks::test {

// A fresh folder tree whose "tmp" folder is this process's (and so every child's) temporary folder,
// so that no two tests share one.
class self_removal_fixture : public ::testing::Test {
protected:
    self_removal_fixture() { ::CreateDirectoryW(tmp_.c_str(), nullptr); }

    const std::wstring& tmp() const { return tmp_; }

    // Names of the files in the temporary folder.
    std::vector<std::wstring> temp_files() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found{};
        const ks::unique_find search(::FindFirstFileW((tmp_ + L"\\*").c_str(), &found));
        if (search) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    names.push_back(found.cFileName);
                }
            } while (::FindNextFileW(search.get(), &found));
        }
        return names;
    }

    temp_folder root_;

private:
    std::wstring tmp_ = root_ / L"tmp";
    scoped_environment tmp_variable_{L"TMP", tmp_};
    scoped_environment temp_variable_{L"TEMP", tmp_};
};

inline std::wstring build_root()
{
    return test_program_folder() + L"\\..\\..";
}

inline void copy_program(const std::wstring& from, const std::wstring& to)
{
    const BOOL copied = ::CopyFileW(from.c_str(), to.c_str(), TRUE);
    const DWORD error = ::GetLastError();
    ASSERT_TRUE(copied) << error;
}

// Starts a program with a command line (the program's quoted path is put first); inherit passes the
// inheritable handles on.
inline unique_handle start_program(const std::wstring& path, const std::wstring& arguments, bool inherit = false)
{
    std::wstring command = L"\"" + path + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr, &startup,
                          &started)) {
        const DWORD error = ::GetLastError();
        ADD_FAILURE() << "cannot start " << std::string(path.begin(), path.end()) << ": " << error;
        return unique_handle();
    }
    unique_handle thread(started.hThread);
    return unique_handle(started.hProcess);
}

// The exit code once the process has ended within the time; -1000 when it has not.
inline DWORD wait_for_exit(HANDLE process, DWORD timeout_ms)
{
    if (::WaitForSingleObject(process, timeout_ms) != WAIT_OBJECT_0) {
        return static_cast<DWORD>(-1000);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return code;
}

// Polls until the condition holds or the time is over; returns the condition's last answer.
inline bool wait_until(const std::function<bool()>& condition, DWORD timeout_ms)
{
    const ULONGLONG end = ::GetTickCount64() + timeout_ms;
    while (!condition()) {
        if (::GetTickCount64() >= end) {
            return condition();
        }
        ::Sleep(20);
    }
    return true;
}

} // namespace ks::test
