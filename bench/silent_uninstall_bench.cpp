// Uninstall.exe /S against a peer's uninstaller run with its own /S, both removing the same installed
// tree (10,000 files in 100 folders, the product's Uninstall registry key), each timed from its start
// until the installation folder is gone. The peer (NSIS) copies itself to the temporary folder and
// starts again from there, and our uninstaller leaves its own file and folder to its helper: in both
// cases the clock runs until the last of that work is done, not until the first process ends.
// Also the size of the shipped (32-bit) uninstaller against the peer's 32-bit uninstaller of that tree.
//
// ./dev bench builds the peer's uninstallers into out/bench/nsis/ (peer_uninstall_amd64.exe, run here
// under wine64 like our 64-bit build, and peer_uninstall_x86.exe, only measured).

#include "bench_support.h"
#include "support/temp_folder.h"

#include "platform/unique_handle.h"
#include "uninstall/uninstall_log_writer.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ks::bench;

constexpr int runs = 5;
constexpr DWORD step_ms = 5;
constexpr double give_up_seconds = 180;
const wchar_t uninstall_subkey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel 6";

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "silent_uninstall_bench: %s\n", what);
    std::exit(1);
}

std::wstring out_folder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"KS_OUT_DIR", path, MAX_PATH);
    return path;
}

bool exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

long long file_size(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        fail("a program to measure is missing");
    }
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The product's Uninstall key as an installer leaves it, naming the given uninstaller.
void write_uninstall_key(const std::wstring& uninstaller)
{
    ks::unique_hkey key;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, uninstall_subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS) {
        fail("cannot create the Uninstall key");
    }
    const std::wstring command = L"\"" + uninstaller + L"\"";
    ::RegSetValueExW(key.get(), L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                     static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    const std::wstring quiet = command + L" /S";
    ::RegSetValueExW(key.get(), L"QuietUninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(quiet.c_str()),
                     static_cast<DWORD>((quiet.size() + 1) * sizeof(wchar_t)));
}

bool uninstall_key_exists()
{
    ks::unique_hkey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstall_subkey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// Starts `command` and returns the seconds until `root` is gone, with the Uninstall key deleted.
double time_until_gone(std::wstring command, const std::wstring& root)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const double start = now();
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        fail("cannot start an uninstaller");
    }
    const ks::unique_handle process(info.hProcess);
    const ks::unique_handle thread(info.hThread);
    while (exists(root)) {
        if (now() - start > give_up_seconds) {
            fail("the installation folder was not removed");
        }
        ::Sleep(step_ms);
    }
    const double elapsed = now() - start;
    ::WaitForSingleObject(process.get(), 30000);
    if (uninstall_key_exists()) {
        fail("the Uninstall key was not deleted");
    }
    return elapsed;
}

// Our uninstaller with its log beside it, as the product's installer leaves them.
double time_ours(const std::vector<ks::log_entry>& entries, const std::wstring& uninstaller)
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
    writer.add({ks::entry_registration, 0, true, L""});
    writer.write_file(root + L"\\Uninstall.ulog");
    write_uninstall_key(installed);
    return time_until_gone(L"\"" + installed + L"\" /S", root);
}

// The peer's uninstaller, whose script lists the same files and folders and deletes the same key.
double time_peer(const std::vector<ks::log_entry>& entries, const std::wstring& peer)
{
    build_tree(entries);
    const std::wstring root = entries.front().path;
    const std::wstring installed = root + L"\\uninst.exe";
    if (!::CopyFileW(peer.c_str(), installed.c_str(), FALSE)) {
        fail("cannot copy the peer's uninstaller");
    }
    write_uninstall_key(installed);
    return time_until_gone(L"\"" + installed + L"\" /S", root);
}

} // namespace

int main()
{
    const std::wstring out = out_folder();
    const std::wstring ours = out + L"\\win64\\Uninstall.exe";
    const std::wstring peer = out + L"\\bench\\nsis\\peer_uninstall_amd64.exe";
    if (!exists(ours) || !exists(peer)) {
        fail("out/win64/Uninstall.exe or out/bench/nsis/peer_uninstall_amd64.exe is not built");
    }
    const ks::test::temp_folder folder;
    // Both write to the temporary folder (our helper, the peer's copy of itself): one of the bench's own.
    const std::wstring temp = folder / L"tmp";
    ::CreateDirectoryW(temp.c_str(), nullptr);
    ::SetEnvironmentVariableW(L"TMP", temp.c_str());
    ::SetEnvironmentVariableW(L"TEMP", temp.c_str());

    const std::vector<ks::log_entry> tree = tree_entries(folder / L"Brenlo");
    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        double mine = 0;
        double theirs = 0;
        // Alternate which goes first, so that neither always meets the warmer file system.
        if (run % 2 == 0) {
            mine = time_ours(tree, ours);
            theirs = time_peer(tree, peer);
        } else {
            theirs = time_peer(tree, peer);
            mine = time_ours(tree, ours);
        }
        std::printf("  run %d: Uninstall.exe /S %.3f s, NSIS uninstaller /S %.3f s\n", run + 1, mine, theirs);
        ratios.push_back(mine / theirs);
    }
    print_figure("silent_uninstall_vs_nsis", median(ratios));

    const long long shipped = file_size(out + L"\\win32\\Uninstall.exe");
    const long long peer_x86 = file_size(out + L"\\bench\\nsis\\peer_uninstall_x86.exe");
    std::printf("  sizes: Uninstall.exe (32-bit) %lld bytes, NSIS uninstaller (x86-unicode) %lld bytes\n", shipped,
                peer_x86);
    print_figure("uninstaller_size_vs_nsis", static_cast<double>(shipped) / static_cast<double>(peer_x86));
    return 0;
}
