// The whole uninstall as a user meets it, from the press of Yes until the installation folder is gone
// (the uninstaller and its removal helper both done), for 10,000 files in 100 folders, against one
// process deleting the same tree with a plain loop.

#include "bench_support.h"
#include "support/temp_folder.h"

#include "platform/unique_handle.h"
#include "uninstall/uninstall_log_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ks::bench;

constexpr int runs = 5;
constexpr DWORD step_ms = 5;
constexpr double give_up_seconds = 120;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "uninstall_total_bench: %s\n", what);
    std::exit(1);
}

std::wstring uninstaller_built()
{
    wchar_t path[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"KS_OUT_DIR", path, MAX_PATH);
    return std::wstring(path) + L"\\win64\\Uninstall.exe";
}

struct window_search {
    DWORD pid;
    HWND other;
    HWND found = nullptr;
};

BOOL CALLBACK find_window(HWND window, LPARAM context)
{
    auto* s = reinterpret_cast<window_search*>(context);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == s->pid && window != s->other && ::IsWindowVisible(window)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// The topmost visible window of the process other than `other`, waited for.
HWND wait_window(DWORD pid, HWND other)
{
    const double start = now();
    for (;;) {
        window_search s{pid, other};
        ::EnumWindows(&find_window, reinterpret_cast<LPARAM>(&s));
        if (s.found != nullptr) {
            return s.found;
        }
        if (now() - start > give_up_seconds) {
            fail("no window appeared");
        }
        ::Sleep(step_ms);
    }
}

bool exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Installs the tree with the uninstaller and its log in the root, runs the uninstall to its end and
// returns the seconds from Yes to the root being gone.
double time_uninstall(const std::vector<ks::log_entry>& entries, const std::wstring& uninstaller)
{
    build_tree(entries);
    const std::wstring root = entries.front().path;
    const std::wstring installed = root + L"\\Uninstall.exe";
    if (!::CopyFileW(uninstaller.c_str(), installed.c_str(), FALSE)) {
        fail("cannot copy the uninstaller");
    }
    ks::uninstall_log_writer writer(ks::log_encoding::utf16);
    for (const ks::log_entry& entry : entries) {
        writer.add(entry);
    }
    writer.write_file(root + L"\\Uninstall.ulog");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring command = L"\"" + installed + L"\"";
    if (!::CreateProcessW(installed.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, root.c_str(),
                          &startup, &info)) {
        fail("cannot start the uninstaller");
    }
    const ks::unique_handle process(info.hProcess);
    const ks::unique_handle thread(info.hThread);
    const HWND dialog = wait_window(info.dwProcessId, nullptr);
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    const HWND box = wait_window(info.dwProcessId, dialog);
    const double start = now();
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
    while (exists(root)) {
        if (now() - start > give_up_seconds) {
            fail("the installation folder was not removed");
        }
        ::Sleep(step_ms);
    }
    const double elapsed = now() - start;
    ::WaitForSingleObject(process.get(), 30000);
    return elapsed;
}

} // namespace

int main()
{
    const std::wstring uninstaller = uninstaller_built();
    if (!exists(uninstaller)) {
        fail("out/win64/Uninstall.exe is not built");
    }
    const ks::test::temp_folder folder;
    const std::vector<ks::log_entry> tree = tree_entries(folder.path() + L"\\Brenlo");
    const std::vector<ks::log_entry> raw_tree = tree_entries(folder.path() + L"\\Raw");
    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        build_tree(raw_tree);
        double total = 0;
        double raw = 0;
        // Alternate which goes first, so that neither always meets the warmer file system.
        if (run % 2 == 0) {
            total = time_uninstall(tree, uninstaller);
            raw = time_raw(raw_tree);
        } else {
            raw = time_raw(raw_tree);
            total = time_uninstall(tree, uninstaller);
        }
        ratios.push_back(total / raw);
    }
    print_figure("uninstall_total_vs_raw_delete", median(ratios));
    return 0;
}
