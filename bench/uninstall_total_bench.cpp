// The whole uninstall as a user meets it, from the press of Yes until the installation folder is gone
// (the uninstaller and its removal helper both done), for 10,000 files in 100 folders, against one
// process deleting the same tree with a plain loop.

#include "bench_support.h"
#include "support/bounded_wait.h"
#include "support/file_tree.h"
#include "support/sample_installation.h"
#include "support/started_program.h"
#include "support/temp_folder.h"
#include "support/window_input.h"
#include "support/window_search.h"

#include <string>
#include <vector>

namespace {

using namespace ks::bench;
using namespace ks::test;

constexpr int runs = 5;
constexpr DWORD step_ms = 5;
constexpr DWORD give_up_ms = 120000;
constexpr char name[] = "uninstall_total_bench";

// The topmost visible window of the process other than `other`, waited for.
HWND wait_window(const started_program& program, HWND other)
{
    const HWND found = wait_for_window(
        program.id(), [other](HWND window) { return window != other; }, give_up_ms, nullptr, step_ms);
    if (found == nullptr) {
        fail(name, "no window appeared");
    }
    return found;
}

// Installs the tree with the uninstaller and its log in the root, runs the uninstall to its end and
// returns the seconds from Yes to the root being gone.
double time_uninstall(const std::vector<ks::log_entry>& entries, const std::wstring& uninstaller)
{
    // The product registered as its installer registers it: the uninstaller takes only a log that an
    // administrator's Uninstall entry leads to, and deletes that entry at the end.
    const std::wstring installed = install_tree(entries, uninstaller, true);
    write_uninstall_strings(0, installed);
    const std::wstring root = entries.front().path;
    program_start how{quoted(installed)};
    how.current_folder = root;
    const started_program program(how);
    if (!program) {
        fail(name, "cannot start the uninstaller");
    }
    const HWND dialog = wait_window(program, nullptr);
    post_command(dialog, IDOK);
    const HWND box = wait_window(program, dialog);
    const double start = now();
    post_command(box, IDYES);
    if (!wait_until([&] { return !path_exists(root); }, give_up_ms, step_ms)) {
        fail(name, "the installation folder was not removed");
    }
    const double elapsed = now() - start;
    program.wait_for_exit(30000);
    return elapsed;
}

} // namespace

int main()
{
    const std::wstring uninstaller = out_folder(name) + L"\\win64\\Uninstall.exe";
    if (!path_exists(uninstaller)) {
        fail(name, "out/win64/Uninstall.exe is not built");
    }
    const temp_folder folder;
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
