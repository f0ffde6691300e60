#pragma once

#include "platform/unique_handle.h"
#include "self_removal/self_removal.h"
#include "support/bounded_wait.h"
#include "support/file_tree.h"
#include "support/scoped_environment.h"
#include "support/started_program.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ks::test {

// A fresh folder tree whose "tmp" folder is this process's (and so every child's) temporary folder,
// so that no two tests share one. An elevated launcher writes the helper to the Windows folder's Temp
// instead (under Wine every process is elevated): the helpers found there that were not there when the
// test began are this test's, and the end deletes any of them still left.
class self_removal_fixture : public ::testing::Test {
protected:
    self_removal_fixture() { ::CreateDirectoryW(tmp_.c_str(), nullptr); }

    ~self_removal_fixture() override
    {
        for (const std::wstring& name : new_system_helpers()) {
            const std::wstring path = system_temp_ + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(path.c_str());
        }
    }

    const std::wstring& tmp() const { return tmp_; }
    const std::wstring& system_temp() const { return system_temp_; }

    // Names of the files in the temporary folder.
    std::vector<std::wstring> temp_files() const { return files_in(tmp_, L"*"); }

    // Names of the helpers an elevated launcher wrote during this test.
    std::vector<std::wstring> new_system_helpers() const
    {
        std::vector<std::wstring> names = files_in(system_temp_, L"ks-*.tmp");
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const std::wstring& name) {
                                       return std::find(system_helpers_before_.begin(), system_helpers_before_.end(),
                                                        name) != system_helpers_before_.end();
                                   }),
                    names.end());
        return names;
    }

    // Full paths of everything this test's launchers may have left: the temporary folder's files and the
    // new helpers in the Windows folder's Temp.
    std::vector<std::wstring> helper_files() const
    {
        std::vector<std::wstring> paths;
        for (const std::wstring& name : temp_files()) {
            paths.push_back(tmp_ + L"\\" + name);
        }
        for (const std::wstring& name : new_system_helpers()) {
            paths.push_back(system_temp_ + L"\\" + name);
        }
        return paths;
    }

    temp_folder root_;

private:
    std::wstring tmp_ = root_ / L"tmp";
    scoped_environment tmp_variable_{L"TMP", tmp_};
    scoped_environment temp_variable_{L"TEMP", tmp_};
    std::wstring system_temp_ = windows_temp_folder();
    std::vector<std::wstring> system_helpers_before_ = files_in(system_temp_, L"ks-*.tmp");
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
// inheritable handles on. The caller owns the process.
inline unique_handle start_program(const std::wstring& path, const std::wstring& arguments, bool inherit = false)
{
    program_start how{quoted(path) + (arguments.empty() ? L"" : L" " + arguments)};
    how.inherit_handles = inherit;
    started_program started(how);
    if (!started) {
        ADD_FAILURE() << "cannot start " << std::string(path.begin(), path.end()) << ": " << started.start_error();
    }
    return started.release();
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

} // namespace ks::test
