#include "support/path_link.h"

#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace ks::test {

namespace {

constexpr DWORD link_wait_ms = 10000;

using unix_name_function = char*(__cdecl*)(const wchar_t*);

unix_name_function wine_unix_name()
{
    return reinterpret_cast<unix_name_function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// The Unix name of a path whose folder exists (the last name need not).
std::wstring unix_name(unix_name_function convert, const std::wstring& path)
{
    const std::size_t cut = path.find_last_of(L"\\/");
    char* folder = convert(path.substr(0, cut).c_str());
    if (folder == nullptr) {
        return {};
    }
    std::wstring name = widen(folder, CP_UTF8) + L"/" + path.substr(cut + 1);
    ::HeapFree(::GetProcessHeap(), 0, folder);
    return name;
}

// Runs a Unix program with its arguments. Its process handle tells nothing under Wine (the wait ends at
// once, with no exit code), so the caller watches for the effect.
bool run_unix(const wchar_t* program, const std::wstring& command_line)
{
    std::wstring command = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return false;
    }
    const unique_handle process(started.hProcess);
    const unique_handle thread(started.hThread);
    return true;
}

bool exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool wait_for(bool present, const std::wstring& path)
{
    for (DWORD waited = 0; exists(path) != present; waited += 20) {
        if (waited >= link_wait_ms) {
            return false;
        }
        ::Sleep(20);
    }
    return true;
}

} // namespace

path_link::path_link(const std::wstring& link, const std::wstring& target) : link_(link)
{
    if (const unix_name_function convert = wine_unix_name()) {
        const std::wstring unix_link = unix_name(convert, link);
        const std::wstring unix_target = unix_name(convert, target);
        // Wine splits the command line at blanks; the test folders hold none.
        if (unix_link.empty() || unix_target.empty() || unix_link.find(L' ') != std::wstring::npos ||
            unix_target.find(L' ') != std::wstring::npos) {
            ADD_FAILURE() << "no Unix name without blanks for the link or its target";
            return;
        }
        made_ = run_unix(L"Z:\\bin\\ln", L"/bin/ln -s " + unix_target + L" " + unix_link) && wait_for(true, link);
    } else {
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        const DWORD flags = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                                ? SYMBOLIC_LINK_FLAG_DIRECTORY
                                : 0;
        made_ = ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && exists(link);
    }
    if (!made_) {
        ADD_FAILURE() << "cannot make a link at " << narrow(link, CP_UTF8);
    }
}

path_link::~path_link()
{
    if (!exists(link_)) {
        return;
    }
    if (const unix_name_function convert = wine_unix_name()) {
        const std::wstring unix_link = unix_name(convert, link_);
        // Without -r, rm takes away the link and never what it leads to.
        if (!unix_link.empty() && run_unix(L"Z:\\bin\\rm", L"/bin/rm -f " + unix_link)) {
            wait_for(false, link_);
        }
    } else if (!::RemoveDirectoryW(link_.c_str())) {
        ::DeleteFileW(link_.c_str());
    }
    if (exists(link_)) {
        ADD_FAILURE() << "cannot remove the link at " << narrow(link_, CP_UTF8);
    }
}

} // namespace ks::test
