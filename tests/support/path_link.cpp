#include "support/path_link.h"

#include "platform/w2a_codecvt.h"
#include "support/bounded_wait.h"
#include "support/file_tree.h"
#include "support/wine_paths.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace ks::test {

namespace {

constexpr DWORD link_wait_ms = 10000;

// Runs a Unix program with its arguments; the caller watches for the effect. Wine starts a Unix program
// without a Windows process: the process information it hands back holds no handle of this process
// (measured: a null process handle, and a thread "handle" and process id that are whatever the memory held
// before). They are left alone: closing such a value closes whichever handle of this process happens to
// have it, and a later registry or file call of another test then fails with ERROR_INVALID_HANDLE.
bool run_unix(const wchar_t* program, const std::wstring& command_line)
{
    std::wstring command = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    return ::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &started) != FALSE;
}

bool wait_for(bool present, const std::wstring& path)
{
    return wait_until([&] { return path_exists(path) == present; }, link_wait_ms);
}

} // namespace

path_link::path_link(const std::wstring& link, const std::wstring& target) : link_(link)
{
    if (under_wine()) {
        const std::wstring unix_link = unix_path(link);
        const std::wstring unix_target = unix_path(target);
        if (unix_link.empty() || unix_target.empty()) {
            ADD_FAILURE() << "no Unix name for the link or its target";
            return;
        }
        // Wine splits the Unix program's arguments as Windows splits a command line: quotes keep blanks.
        made_ = run_unix(L"Z:\\bin\\ln", L"/bin/ln -s \"" + unix_target + L"\" \"" + unix_link + L"\"") &&
                wait_for(true, link);
    } else {
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        const DWORD flags = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                                ? SYMBOLIC_LINK_FLAG_DIRECTORY
                                : 0;
        made_ = ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && path_exists(link);
    }
    if (!made_) {
        ADD_FAILURE() << "cannot make a link at " << narrow(link, CP_UTF8);
    }
}

path_link::~path_link()
{
    if (!path_exists(link_)) {
        return;
    }
    if (under_wine()) {
        const std::wstring unix_link = unix_path(link_);
        // Without -r, rm takes away the link and never what it leads to.
        if (!unix_link.empty() && run_unix(L"Z:\\bin\\rm", L"/bin/rm -f \"" + unix_link + L"\"")) {
            wait_for(false, link_);
        }
    } else if (!::RemoveDirectoryW(link_.c_str())) {
        ::DeleteFileW(link_.c_str());
    }
    if (path_exists(link_)) {
        ADD_FAILURE() << "cannot remove the link at " << narrow(link_, CP_UTF8);
    }
}

} // namespace ks::test
