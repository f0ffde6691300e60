// Prints name=value lines: the median ratio of the time from process start to the uninstall dialog
// being visible against a program that shows one dialog from a template, and the size of the shipped
// uninstaller.
#include "bench_support.h"

#include "support/file_tree.h"
#include "support/started_program.h"
#include "support/window_input.h"
#include "support/window_search.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace ks::test;

constexpr int runs = 9;
constexpr char name[] = "startup_bench";

// Seconds from the start of the program to its dialog being visible; the dialog is then cancelled.
// Negative when the dialog did not appear within 20 s.
double time_to_dialog(const std::wstring& program)
{
    const double start = ks::bench::now();
    started_program started(program_start{quoted(program)});
    if (!started) {
        return -1;
    }
    const HWND found = wait_for_dialog(
        started.id(), [](HWND) { return true; }, 20000, started.process(), 1);
    const double elapsed = ks::bench::now() - start;
    if (found != nullptr) {
        post_command(found, IDCANCEL);
    }
    // A program that does not end in time is ended with the object.
    if (!started.wait_for_exit(10000)) {
        return -1;
    }
    return found != nullptr ? elapsed : -1;
}

} // namespace

int main()
{
    const std::wstring out = ks::bench::out_folder(name);
    // A copy of the uninstaller beside no uninstall log: it shows its dialog and, cancelled, removes
    // nothing.
    const std::wstring folder =
        system_temp_folder() + L"\\ks-startup-bench-" + std::to_wstring(::GetCurrentProcessId());
    make_folders(folder);
    const std::wstring uninstaller = folder + L"\\Uninstall.exe";
    if (!::CopyFileW((out + L"\\win64\\Uninstall.exe").c_str(), uninstaller.c_str(), FALSE)) {
        ks::bench::fail(name, "cannot copy the uninstaller");
    }
    const std::wstring minimal = out + L"\\win64\\bench\\programs\\minimal_dialog.exe";

    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        const double minimal_time = time_to_dialog(minimal);
        const double uninstaller_time = time_to_dialog(uninstaller);
        if (minimal_time <= 0 || uninstaller_time <= 0) {
            ks::bench::fail(name, "a dialog did not appear");
        }
        ratios.push_back(uninstaller_time / minimal_time);
    }
    delete_tree(folder);
    ks::bench::print_figure("startup_to_dialog_vs_minimal", ks::bench::median(ratios));
    std::printf("uninstaller_size_bytes=%lld\n", ks::bench::file_size(out + L"\\win32\\Uninstall.exe"));
    return 0;
}
