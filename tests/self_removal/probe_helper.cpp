// Stands in for the removal helper, or for the command interpreter the helper starts: records what it
// was handed and, as the helper, confirms (or dies first, or never confirms), deleting nothing. Its report
// goes to the files named by KS_PROBE_REPORT (+ ".txt" and ".block"); KS_PROBE_MODE "die" ends it before
// it confirms, "hang" keeps it from confirming until it is ended. KS_PROBE_FOREIGN_HANDLE names the handle
// value of an inheritable mapping of the starting process that begins with foreign_marker, which the
// probe must not have inherited.
#include "platform/hand_off_block.h"
#include "platform/unique_handle.h"

#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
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

constexpr char foreign_marker[] = "foreign mapping";

// Whether a handle value names an object in this process.
bool handle_is_open(unsigned long value)
{
    DWORD flags = 0;
    return value != 0 && ::GetHandleInformation(ULongToHandle(value), &flags) != FALSE;
}

// Whether a handle value of this process names the starting process's marked mapping (the value alone
// may name an object of this process's own).
bool holds_foreign_mapping(unsigned long value)
{
    if (!handle_is_open(value)) {
        return false;
    }
    const ks::unique_view view{::MapViewOfFile(ULongToHandle(value), FILE_MAP_READ, 0, 0, 0)};
    return view && std::memcmp(view.get(), foreign_marker, sizeof foreign_marker) == 0;
}

// The process an inherited process handle names, by id, and the access that handle holds (eight hex
// digits). The id is read through a copy with the right to ask for it, as the handle itself may hold no
// more than waiting needs.
std::wstring describe_process_handle(HANDLE process)
{
    DWORD id = 0;
    HANDLE copy = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), process, ::GetCurrentProcess(), &copy,
                          PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0)) {
        const ks::unique_handle owner(copy);
        id = ::GetProcessId(copy);
    }
    PUBLIC_OBJECT_BASIC_INFORMATION basic{};
    const ACCESS_MASK granted =
        ::NtQueryObject(process, ObjectBasicInformation, &basic, sizeof basic, nullptr) >= 0 ? basic.GrantedAccess : 0;
    wchar_t access[16] = {};
    std::swprintf(access, 16, L"%08lX", static_cast<unsigned long>(granted));
    return std::to_wstring(id) + L" " + access;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR argument, int)
{
    const std::wstring report = environment(L"KS_PROBE_REPORT");
    ks::hand_off_block block{};
    std::wstring uninstaller = L"0 00000000";
    wchar_t* end = nullptr;
    const unsigned long mapping_value = std::wcstoul(argument, &end, 10);
    if (mapping_value != 0 && handle_is_open(mapping_value)) {
        const ks::unique_handle mapping(ULongToHandle(mapping_value));
        if (const ks::unique_view view{::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0)}) {
            block = *static_cast<const ks::hand_off_block*>(view.get());
        }
        uninstaller = describe_process_handle(LongToHandle(block.uninstaller_process));
    }
    const std::wstring foreign = environment(L"KS_PROBE_FOREIGN_HANDLE");
    const bool foreign_open = !foreign.empty() && holds_foreign_mapping(std::wcstoul(foreign.c_str(), nullptr, 10));
    wchar_t folder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring text = std::wstring(::GetCommandLineW()) + L"\n" + folder + L"\n" + uninstaller + L"\n" +
                              std::to_wstring(::GetErrorMode()) + L"\n" +
                              (foreign_open ? L"inherited" : L"not inherited") + L"\n" +
                              std::to_wstring(::GetCurrentProcessId()) + L"\n";
    write(report + L".txt", text.data(), text.size() * sizeof(wchar_t));
    write(report + L".block", &block, sizeof(block));

    const std::wstring mode = environment(L"KS_PROBE_MODE");
    if (mode == L"die") {
        ::TerminateProcess(::GetCurrentProcess(), 9);
    }
    if (mode == L"hang") {
        ::Sleep(INFINITE);
    }
    if (const ks::unique_handle event{LongToHandle(block.confirmation_event)}) {
        ::SetEvent(event.get());
    }
    return 0;
}
