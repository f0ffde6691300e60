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
#include "support/bounded_wait.h"
#include "support/file_tree.h"
#include "support/machine_registry.h"
#include "support/sample_installation.h"
#include "support/started_program.h"
#include "support/temp_folder.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace ks::bench;
using namespace ks::test;

constexpr int runs = 5;
constexpr DWORD step_ms = 5;
constexpr DWORD give_up_ms = 180000;
constexpr char name[] = "silent_uninstall_bench";

long long measured_size(const std::wstring& path)
{
    const long long size = file_size(path);
    if (size < 0) {
        fail(name, "a program to measure is missing");
    }
    return size;
}

// Starts `command` with the environment given and returns the seconds until `root` is gone, with the
// Uninstall key deleted.
double time_until_gone(const std::wstring& command, const std::wstring& root, const program_start& environment)
{
    program_start how = environment;
    how.command_line = command;
    const double start = now();
    const started_program program(how);
    if (!program) {
        fail(name, "cannot start an uninstaller");
    }
    if (!wait_until([&] { return !path_exists(root); }, give_up_ms, step_ms)) {
        fail(name, "the installation folder was not removed");
    }
    const double elapsed = now() - start;
    program.wait_for_exit(30000);
    if (key_exists(0, sample_installation::uninstall_subkey)) {
        fail(name, "the Uninstall key was not deleted");
    }
    return elapsed;
}

// Our uninstaller with its log beside it, as the product's installer leaves them.
double time_ours(const std::vector<ks::log_entry>& entries, const std::wstring& uninstaller,
                 const program_start& environment)
{
    const std::wstring installed = install_tree(entries, uninstaller, true);
    write_uninstall_strings(0, installed);
    return time_until_gone(quoted(installed) + L" /S", entries.front().path, environment);
}

// The peer's uninstaller, whose script lists the same files and folders and deletes the same key.
double time_peer(const std::vector<ks::log_entry>& entries, const std::wstring& peer, const program_start& environment)
{
    build_tree(entries);
    const std::wstring root = entries.front().path;
    const std::wstring installed = root + L"\\uninst.exe";
    if (!::CopyFileW(peer.c_str(), installed.c_str(), FALSE)) {
        fail(name, "cannot copy the peer's uninstaller");
    }
    write_uninstall_strings(0, installed);
    return time_until_gone(quoted(installed) + L" /S", root, environment);
}

} // namespace

int main()
{
    const std::wstring out = out_folder(name);
    const std::wstring ours = out + L"\\win64\\Uninstall.exe";
    const std::wstring peer = out + L"\\bench\\nsis\\peer_uninstall_amd64.exe";
    if (!path_exists(ours) || !path_exists(peer)) {
        fail(name, "out/win64/Uninstall.exe or out/bench/nsis/peer_uninstall_amd64.exe is not built");
    }
    const temp_folder folder;
    // Both write to the temporary folder (our helper, the peer's copy of itself): one of the bench's own.
    const std::wstring temp = folder / L"tmp";
    make_folders(temp);
    program_start environment;
    environment.environment = {{L"TMP", temp}, {L"TEMP", temp}};

    const std::vector<ks::log_entry> tree = tree_entries(folder / L"Brenlo");
    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        double mine = 0;
        double theirs = 0;
        // Alternate which goes first, so that neither always meets the warmer file system.
        if (run % 2 == 0) {
            mine = time_ours(tree, ours, environment);
            theirs = time_peer(tree, peer, environment);
        } else {
            theirs = time_peer(tree, peer, environment);
            mine = time_ours(tree, ours, environment);
        }
        std::printf("  run %d: Uninstall.exe /S %.3f s, NSIS uninstaller /S %.3f s\n", run + 1, mine, theirs);
        ratios.push_back(mine / theirs);
    }
    print_figure("silent_uninstall_vs_nsis", median(ratios));

    const long long shipped = measured_size(out + L"\\win32\\Uninstall.exe");
    const long long peer_x86 = measured_size(out + L"\\bench\\nsis\\peer_uninstall_x86.exe");
    std::printf("  sizes: Uninstall.exe (32-bit) %lld bytes, NSIS uninstaller (x86-unicode) %lld bytes\n", shipped,
                peer_x86);
    print_figure("uninstaller_size_vs_nsis", static_cast<double>(shipped) / static_cast<double>(peer_x86));
    return 0;
}
