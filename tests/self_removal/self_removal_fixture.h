#pragma once

#include "platform/unique_handle.h"
#include "self_removal/self_removal.h"
#include "support/bounded_wait.h"
#include "support/file_tree.h"
#include "support/helper_files.h"
#include "support/scoped_environment.h"
#include "support/started_program.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {

// The lines of the report a probe writes to REPORT.txt (UTF-16, each line ended by a line feed): its
// command line, current folder, the uninstaller's process id as its inherited handle names it, its
// error mode, whether it inherited the foreign handle, its own process id.
inline std::vector<std::wstring> probe_report_lines(const std::wstring& report)
{
    const std::string bytes = read_file(report + L".txt");
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    std::vector<std::wstring> lines;
    std::size_t at = 0;
    for (std::size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', at)) {
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A fresh folder tree whose "tmp" folder is this process's (and so every child's) temporary folder,
// so that no two tests share one. An elevated launcher writes the helper into a folder of its own in the
// Windows folder's Temp instead (under Wine every process is elevated): the helpers and helper folders
// found there that were not there when the test began are this test's, and the end deletes any of them
// still left.
class self_removal_fixture : public ::testing::Test {
protected:
    self_removal_fixture() { ::CreateDirectoryW(tmp_.c_str(), nullptr); }

    ~self_removal_fixture() override
    {
        for (const std::wstring& path : new_system_helpers()) {
            delete_tree(path);
        }
    }

    const std::wstring& tmp() const { return tmp_; }
    const std::wstring& system_temp() const { return system_temp_; }

    // Names of the files in the temporary folder.
    std::vector<std::wstring> temp_files() const { return files_in(tmp_, L"*"); }

    // Full paths of the helpers and helper folders an elevated launcher made during this test.
    std::vector<std::wstring> new_system_helpers() const
    {
        std::vector<std::wstring> paths = helpers_in(system_temp_);
        paths.erase(std::remove_if(paths.begin(), paths.end(),
                                   [&](const std::wstring& path) {
                                       return std::find(system_helpers_before_.begin(), system_helpers_before_.end(),
                                                        path) != system_helpers_before_.end();
                                   }),
                    paths.end());
        return paths;
    }

    // Full paths of everything this test's launchers may have left: the temporary folder's files and the
    // new helpers and helper folders in the Windows folder's Temp.
    std::vector<std::wstring> helper_files() const
    {
        std::vector<std::wstring> paths;
        for (const std::wstring& name : temp_files()) {
            paths.push_back(tmp_ + L"\\" + name);
        }
        for (const std::wstring& path : new_system_helpers()) {
            paths.push_back(path);
        }
        return paths;
    }

    temp_folder root_;

private:
    std::wstring tmp_ = root_ / L"tmp";
    scoped_environment tmp_variable_{L"TMP", tmp_};
    scoped_environment temp_variable_{L"TEMP", tmp_};
    std::wstring system_temp_ = windows_temp_folder();
    std::vector<std::wstring> system_helpers_before_ = helpers_in(system_temp_);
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

// A helper file the test wrote, to be handed off as the launcher hands off the one it unpacked.
inline unpacked_helper helper_at(const std::wstring& path, unique_file guard = {})
{
    unpacked_helper helper;
    helper.path = path;
    helper.guard = std::move(guard);
    return helper;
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
