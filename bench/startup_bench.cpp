// Prints name=value lines: the median ratio of the time from process start to the uninstall dialog
// being visible against a program that shows one dialog from a template, and the size of the shipped
// uninstaller.
#include "bench_support.h"

#include "platform/unique_handle.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int runs = 9;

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

struct dialog_search {
    DWORD process_id;
    HWND found;
};

BOOL CALLBACK find_dialog(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<dialog_search*>(context);
    DWORD process_id = 0;
    ::GetWindowThreadProcessId(window, &process_id);
    if (process_id == search->process_id && ::IsWindowVisible(window)) {
        wchar_t name[16] = {};
        ::GetClassNameW(window, name, 16);
        if (std::wstring(name) == L"#32770") {
            search->found = window;
            return FALSE;
        }
    }
    return TRUE;
}

// Seconds from CreateProcessW to the program's dialog being visible; the dialog is then cancelled.
// Negative when the dialog did not appear within 20 s.
double time_to_dialog(const std::wstring& program)
{
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const double start = ks::bench::now();
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return -1;
    }
    const ks::unique_handle process(started.hProcess);
    const ks::unique_handle thread(started.hThread);
    dialog_search search{started.dwProcessId, nullptr};
    while (search.found == nullptr && ks::bench::now() - start < 20) {
        ::EnumWindows(&find_dialog, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) {
            ::Sleep(1);
        }
    }
    const double elapsed = ks::bench::now() - start;
    if (search.found != nullptr) {
        ::PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    if (::WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        return -1;
    }
    return search.found != nullptr ? elapsed : -1;
}

} // namespace

int main()
{
    const std::wstring out = environment(L"KS_OUT_DIR");
    if (out.empty()) {
        std::fprintf(stderr, "KS_OUT_DIR is not set (run through ./dev bench)\n");
        return 1;
    }
    // A copy of the uninstaller beside no uninstall log: it shows its dialog and, cancelled, removes
    // nothing.
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folder = std::wstring(temp) + L"ks-startup-bench-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring uninstaller = folder + L"\\Uninstall.exe";
    if (!::CopyFileW((out + L"\\win64\\Uninstall.exe").c_str(), uninstaller.c_str(), FALSE)) {
        std::fprintf(stderr, "cannot copy the uninstaller\n");
        return 1;
    }
    const std::wstring minimal = out + L"\\win64\\bench\\programs\\minimal_dialog.exe";

    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        const double minimal_time = time_to_dialog(minimal);
        const double uninstaller_time = time_to_dialog(uninstaller);
        if (minimal_time <= 0 || uninstaller_time <= 0) {
            std::fprintf(stderr, "a dialog did not appear\n");
            return 1;
        }
        ratios.push_back(uninstaller_time / minimal_time);
    }
    ::DeleteFileW(uninstaller.c_str());
    ::RemoveDirectoryW(folder.c_str());
    ks::bench::print_figure("startup_to_dialog_vs_minimal", ks::bench::median(ratios));
    std::printf("uninstaller_size_bytes=%lld\n", file_size(out + L"\\win32\\Uninstall.exe"));
    return 0;
}
