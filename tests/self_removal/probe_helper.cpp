// Stands in for the removal helper: records what it was handed and confirms (or dies first), deleting
// nothing. Its report goes to the files named by KS_PROBE_REPORT (+ ".txt" and ".block"); KS_PROBE_MODE
// "die" ends it before it confirms.
#include "platform/hand_off_block.h"
#include "platform/unique_handle.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring environment(const wchar_t* name)
{
    wchar_t buffer[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 1024);
    return length < 1024 ? std::wstring(buffer, length) : std::wstring();
}

void write(const std::wstring& path, const void* data, std::size_t size)
{
    if (FILE* file = _wfopen(path.c_str(), L"wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR argument, int)
{
    const std::wstring report = environment(L"KS_PROBE_REPORT");
    ks::hand_off_block block{};
    DWORD uninstaller_id = 0;
    if (const ks::unique_handle mapping{::OpenFileMappingW(FILE_MAP_READ, FALSE, argument)}) {
        if (const ks::unique_view view{::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0)}) {
            block = *static_cast<const ks::hand_off_block*>(view.get());
        }
        uninstaller_id = ::GetProcessId(LongToHandle(block.uninstaller_process));
    }
    wchar_t folder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring text =
        std::wstring(::GetCommandLineW()) + L"\n" + folder + L"\n" + std::to_wstring(uninstaller_id) + L"\n";
    write(report + L".txt", text.data(), text.size() * sizeof(wchar_t));
    write(report + L".block", &block, sizeof(block));

    if (environment(L"KS_PROBE_MODE") == L"die") {
        ::TerminateProcess(::GetCurrentProcess(), 9);
    }
    if (const ks::unique_handle event{::OpenEventW(EVENT_MODIFY_STATE, FALSE, ks::hand_off_event_name)}) {
        ::SetEvent(event.get());
    }
    return 0;
}
