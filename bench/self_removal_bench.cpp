// Prints name=value lines: the 32-bit removal helper's size and its compressed size against the
// reference build, and the median time from the uninstaller's end to its file being gone.
#include "platform/unique_handle.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double reference_helper_size = 90624.0;
constexpr double reference_packed_size = 45749.0;
constexpr int latency_runs = 7;

std::wstring environment(const wchar_t* name)
{
    wchar_t buffer[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 1024);
    return length < 1024 ? std::wstring(buffer, length) : std::wstring();
}

long long file_size(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

double now_ms()
{
    LARGE_INTEGER counter{}, frequency{};
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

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
    std::wstring command = L"\"" + uninstaller + L"\" 1";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return -1;
    }
    ks::unique_handle thread(started.hThread);
    ks::unique_handle process(started.hProcess);
    if (::WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0) {
        return -1;
    }
    const double ended = now_ms();
    while (::GetFileAttributesW(uninstaller.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (now_ms() - ended > 20000) {
            return -1;
        }
        ::Sleep(1);
    }
    const double gone = now_ms();
    ::RemoveDirectoryW(folder.c_str());
    return gone - ended;
}

} // namespace

int main()
{
    const std::wstring out = environment(L"KS_OUT_DIR");
    if (out.empty()) {
        std::fprintf(stderr, "KS_OUT_DIR is not set\n");
        return 1;
    }
    const long long helper = file_size(out + L"\\win32\\removal_helper.exe");
    const long long packed = file_size(out + L"\\win32\\removal_helper.bz2");
    if (helper <= 0 || packed <= 0) {
        std::fprintf(stderr, "the 32-bit removal helper is not built\n");
        return 1;
    }
    std::printf("helper_size_bytes=%lld\n", helper);
    std::printf("helper_size_vs_reference=%.3f\n", static_cast<double>(helper) / reference_helper_size);
    std::printf("helper_bz2_size_bytes=%lld\n", packed);
    std::printf("helper_bz2_size_vs_reference=%.3f\n", static_cast<double>(packed) / reference_packed_size);

    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring work = std::wstring(temp) + L"ks-bench-" + std::to_wstring(::GetCurrentProcessId());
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
    std::sort(latencies.begin(), latencies.end());
    std::printf("self_removal_latency_ms=%.1f\n", latencies[latencies.size() / 2]);
    return 0;
}
