// Prints name=value lines: the 32-bit removal helper's size and its compressed size against the
// reference build, and the median time from the uninstaller's end to its file being gone.
#include "bench_support.h"

#include "support/bounded_wait.h"
#include "support/file_tree.h"
#include "support/started_program.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace ks::test;

constexpr double reference_helper_size = 90624.0;
constexpr double reference_packed_size = 45749.0;
constexpr int latency_runs = 7;
constexpr char name[] = "self_removal_bench";

// One run: the stand-in uninstaller copied into a fresh folder, started with folder count 1. Returns the
// milliseconds from its process end to its file being gone, or a negative value when that failed.
double one_removal(const std::wstring& stand_in, const std::wstring& work, int run)
{
    const std::wstring folder = work + L"\\run" + std::to_wstring(run);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring uninstaller = folder + L"\\uninstall.exe";
    if (!::CopyFileW(stand_in.c_str(), uninstaller.c_str(), FALSE)) {
        return -1;
    }
    const started_program program(program_start{quoted(uninstaller) + L" 1"});
    if (!program || !program.wait_for_exit(30000)) {
        return -1;
    }
    const double ended = ks::bench::now();
    if (!wait_until([&] { return !path_exists(uninstaller); }, 20000, 1)) {
        return -1;
    }
    const double gone = ks::bench::now();
    ::RemoveDirectoryW(folder.c_str());
    return 1000.0 * (gone - ended);
}

} // namespace

int main()
{
    const std::wstring out = ks::bench::out_folder(name);
    const long long helper = ks::bench::file_size(out + L"\\win32\\removal_helper.exe");
    const long long packed = ks::bench::file_size(out + L"\\win32\\removal_helper.bz2");
    if (helper <= 0 || packed <= 0) {
        ks::bench::fail(name, "the 32-bit removal helper is not built");
    }
    std::printf("helper_size_bytes=%lld\n", helper);
    std::printf("helper_size_vs_reference=%.3f\n", static_cast<double>(helper) / reference_helper_size);
    std::printf("helper_bz2_size_bytes=%lld\n", packed);
    std::printf("helper_bz2_size_vs_reference=%.3f\n", static_cast<double>(packed) / reference_packed_size);

    const std::wstring work = system_temp_folder() + L"\\ks-bench-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(work.c_str(), nullptr);
    const std::wstring stand_in = out + L"\\win64\\tests\\self_removal\\stand_in_uninstaller.exe";
    std::vector<double> latencies;
    for (int run = 0; run < latency_runs; ++run) {
        const double latency = one_removal(stand_in, work, run);
        if (latency < 0) {
            std::fprintf(stderr, "removal run %d failed\n", run);
            return 1;
        }
        latencies.push_back(latency);
    }
    ::RemoveDirectoryW(work.c_str());
    std::printf("self_removal_latency_ms=%.1f\n", ks::bench::median(latencies));
    return 0;
}
