// The demo's hands: installs the sample product as its installer would, reports what is left of it,
// starts the uninstaller and drives its windows the way a user does (posted clicks, never sent ones).

#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD wait_step_ms = 50;

void print(const std::wstring& text)
{
    const std::string bytes = ks::narrow(text, CP_UTF8);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring environment(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

// Where the sample product lives, as its installer lays it out.
struct layout {
    std::wstring install = L"C:\\Program Files\\Kestrin\\Brenlo 6";
    std::wstring kept_folder = environment(L"ProgramData") + L"\\Kestrin\\Brenlo 6";
    std::wstring private_folder = environment(L"APPDATA") + L"\\Kestrin\\Brenlo 6";
    std::wstring shortcuts = environment(L"APPDATA") + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Brenlo 6";
    std::wstring kept_file() const { return kept_folder + L"\\licence.key"; }
    std::wstring private_file() const { return private_folder + L"\\settings.ini"; }
    std::wstring record() const { return environment(L"ProgramData") + L"\\Kestrin\\unregistration.txt"; }
};

const wchar_t uninstall_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel 6";
const wchar_t maker_key[] = L"Software\\Kestrin";

bool exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void make_folders(const std::wstring& path)
{
    for (std::size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
        ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
    ::CreateDirectoryW(path.c_str(), nullptr);
}

bool write_file(const std::wstring& path, const std::string& bytes)
{
    const ks::unique_file file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool set_text(HKEY key, const wchar_t* name, const std::wstring& value)
{
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void delete_tree(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAW found{};
        const ks::unique_find find(::FindFirstFileW((path + L"\\*").c_str(), &found));
        if (find) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") {
                    delete_tree(path + L"\\" + name);
                }
            } while (::FindNextFileW(find.get(), &found));
        }
        ::RemoveDirectoryW(path.c_str());
    } else {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
    }
}

// The helpers in the user's temporary folder and in the Windows folder's Temp, where an elevated
// uninstaller writes them (under Wine every process is elevated).
std::vector<std::wstring> helper_files()
{
    std::vector<std::wstring> files;
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    wchar_t windows[MAX_PATH] = {};
    const UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    std::wstring windows_temp(windows, length < MAX_PATH ? length : 0);
    if (!windows_temp.empty() && windows_temp.back() != L'\\') {
        windows_temp += L'\\';
    }
    for (const std::wstring& folder : {std::wstring(temp), windows_temp + L"Temp\\"}) {
        WIN32_FIND_DATAW found{};
        const ks::unique_find find(::FindFirstFileW((folder + L"ks-*.tmp").c_str(), &found));
        if (find) {
            do {
                files.push_back(folder + found.cFileName);
            } while (::FindNextFileW(find.get(), &found));
        }
    }
    return files;
}

int reset()
{
    const layout where;
    delete_tree(where.install);
    delete_tree(where.kept_folder);
    delete_tree(where.private_folder);
    delete_tree(where.shortcuts);
    delete_tree(where.record());
    for (const std::wstring& file : helper_files()) {
        delete_tree(file);
    }
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, uninstall_key);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, maker_key);
    return 0;
}

// install UNINSTALLER PRODUCT LIST: lays out the product, writes the installer's registry values and
// the plain entry list that `ulog write` turns into the uninstall log.
int install(const std::wstring& uninstaller, const std::wstring& product, const std::wstring& list, int language)
{
    reset();
    const layout where;
    make_folders(where.install + L"\\Plugins");
    make_folders(where.kept_folder);
    make_folders(where.private_folder);
    make_folders(where.shortcuts);
    bool ok = ::CopyFileW(uninstaller.c_str(), (where.install + L"\\Uninstall.exe").c_str(), FALSE) &&
              ::CopyFileW(product.c_str(), (where.install + L"\\Brenlo.exe").c_str(), FALSE);
    const std::vector<std::wstring> files = {where.install + L"\\Brenlo.dll", where.install + L"\\readme.txt",
                                             where.install + L"\\Plugins\\export.dll",
                                             where.install + L"\\Plugins\\import.dll", where.shortcuts + L"\\Brenlo.lnk",
                                             where.kept_file(), where.private_file()};
    for (const std::wstring& file : files) {
        ok = write_file(file, "sample content of " + ks::narrow(file, CP_UTF8) + "\r\n") && ok;
    }
    ok = ::SetFileAttributesW((where.install + L"\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY) && ok;

    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, uninstall_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        const ks::unique_hkey owner(key);
        ok = set_text(key, L"UninstallString", where.install + L"\\Uninstall.exe") && ok;
        // What package managers start for a silent uninstall.
        ok = set_text(key, L"QuietUninstallString", L"\"" + where.install + L"\\Uninstall.exe\" /S") && ok;
        ok = set_text(key, L"DisplayName", L"Brenlo 6.04f") && ok;
        if (language >= 0) {
            const DWORD number = static_cast<DWORD>(language);
            ok = ::RegSetValueExW(key, L"KsLanguage", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                  sizeof number) == ERROR_SUCCESS &&
                 ok;
        }
    } else {
        ok = false;
    }
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, maker_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        const ks::unique_hkey owner(key);
        ok = set_text(key, L"Tavrel 6 Path", where.install + L"\\Brenlo.exe") && ok;
    } else {
        ok = false;
    }

    std::wstring entries = L"# The sample product, as its installer lists it.\n"
                           L"title Brenlo 6.04f\n"
                           L"install-folder " + where.install + L"\n"
                           L"shortcut-folder " + where.shortcuts + L"\n"
                           L"folder " + where.install + L"\n"
                           L"file " + where.install + L"\\Brenlo.exe\n"
                           L"file " + where.install + L"\\Brenlo.dll\n"
                           L"file " + where.install + L"\\readme.txt\n"
                           L"folder " + where.install + L"\\Plugins\n"
                           L"file " + where.install + L"\\Plugins\\export.dll\n"
                           L"file " + where.install + L"\\Plugins\\import.dll\n"
                           L"kept " + where.kept_file() + L"\n"
                           L"private " + where.private_file() + L"\n"
                           L"registration\n"
                           L"folder " + where.shortcuts + L"\n"
                           L"file " + where.shortcuts + L"\\Brenlo.lnk\n";
    ok = write_file(list, ks::narrow(entries, CP_UTF8)) && ok;
    if (!ok) {
        print(L"the sample product could not be installed\n");
        return 1;
    }
    return 0;
}

struct item {
    std::wstring what;
    std::wstring path;
    bool stays;
    std::wstring why;
};

// account before|after [keep-private]: each file, folder and registry value of the product and what
// became of it. After the uninstall, exit code 1 names each expectation that did not hold.
int account(bool after, bool keep_private)
{
    const layout where;
    const std::vector<item> items = {
        {L"folder", where.install, false, L""},
        {L"file", where.install + L"\\Uninstall.exe", false, L"the removal helper deletes it"},
        {L"file", where.install + L"\\Uninstall.ulog", false, L""},
        {L"file", where.install + L"\\Brenlo.exe", false, L""},
        {L"file", where.install + L"\\Brenlo.dll", false, L""},
        {L"file", where.install + L"\\readme.txt", false, L"read-only"},
        {L"folder", where.install + L"\\Plugins", false, L""},
        {L"file", where.install + L"\\Plugins\\export.dll", false, L""},
        {L"file", where.install + L"\\Plugins\\import.dll", false, L""},
        {L"file", where.kept_file(), true, L"kept file"},
        {L"file", where.private_file(), keep_private, keep_private ? L"private file, kept as asked" : L"private file"},
        {L"folder", where.shortcuts, false, L""},
        {L"file", where.shortcuts + L"\\Brenlo.lnk", false, L""},
    };
    int failures = 0;
    print(after ? L"after the uninstall:\n" : L"the sample product, installed:\n");
    for (const item& i : items) {
        const bool present = exists(i.path);
        std::wstring line = L"  " + i.what + L" " + i.path + L": ";
        if (!after) {
            line += present ? L"present" : L"MISSING";
            failures += present ? 0 : 1;
        } else {
            line += present ? L"kept" : L"gone";
            if (!i.why.empty()) {
                line += L" (" + i.why + L")";
            }
            if (present != i.stays) {
                line += present ? L"  <- expected gone" : L"  <- expected kept";
                ++failures;
            }
        }
        print(line + L"\n");
    }
    HKEY key = nullptr;
    const bool subkey = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstall_key, 0, KEY_READ, &key) == ERROR_SUCCESS;
    const ks::unique_hkey opened(subkey ? key : nullptr);
    print(std::wstring(L"  registry HKLM\\") + uninstall_key + L": " + (subkey ? L"present" : L"gone") +
          (after && subkey ? L"  <- expected gone" : L"") + L"\n");
    failures += (after == subkey) ? 1 : 0;
    wchar_t path[MAX_PATH] = {};
    DWORD size = sizeof path;
    const bool maker = ::RegGetValueW(HKEY_LOCAL_MACHINE, maker_key, L"Tavrel 6 Path", RRF_RT_REG_SZ, nullptr, path,
                                      &size) == ERROR_SUCCESS;
    print(std::wstring(L"  registry HKLM\\") + maker_key + L" \"Tavrel 6 Path\": " +
          (maker ? L"present (the uninstaller removes only the Uninstall subkey)" : L"gone") + L"\n");
    if (after) {
        std::string record;
        const ks::unique_file file(::CreateFileW(where.record().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
        char buffer[4096];
        DWORD read = 0;
        while (file && ::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
            record.append(buffer, read);
        }
        while (!record.empty() && (record.back() == '\n' || record.back() == '\r')) {
            record.pop_back();
        }
        const std::wstring expected = keep_private ? L" /UnregFileType /Background" : L" /unregister /Background";
        const std::wstring seen = ks::widen(record, CP_UTF8);
        const bool ok = seen.size() >= expected.size() && seen.compare(seen.size() - expected.size(), expected.size(),
                                                                       expected) == 0;
        print(L"  the product's unregistration command line: " + (seen.empty() ? L"(never started)" : seen) +
              (ok ? L"" : L"  <- expected to end with \"" + expected + L"\"") + L"\n");
        failures += ok ? 0 : 1;
        const std::vector<std::wstring> helpers = helper_files();
        print(L"  removal helper in the temporary folder: " +
              (helpers.empty() ? std::wstring(L"gone (it deleted itself)") : helpers.front() + L"  <- expected gone") +
              L"\n");
        failures += helpers.empty() ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

// run EXE: starts a program, waits for it (5 minutes at most) and prints its exit code.
int run(const std::wstring& exe)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring command = L"\"" + exe + L"\"";
    if (!::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info)) {
        print(L"exit=start-failed " + std::to_wstring(::GetLastError()) + L"\n");
        return 1;
    }
    const ks::unique_handle process(info.hProcess);
    const ks::unique_handle thread(info.hThread);
    print(L"pid=" + std::to_wstring(info.dwProcessId) + L"\n");
    if (::WaitForSingleObject(process.get(), 300000) != WAIT_OBJECT_0) {
        print(L"exit=timeout\n");
        return 1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    print(L"exit=" + std::to_wstring(static_cast<int>(code)) + L"\n");
    return 0;
}

// quiet-uninstall RECORD: starts what the product's QuietUninstallString holds, as a package manager
// does, with "/Log=RECORD" added the way a package manager adds its caller's uninstall arguments; waits
// for it (5 minutes at most) and prints the command line and the exit code.
int quiet_uninstall(const std::wstring& record)
{
    wchar_t quiet[1024] = {};
    DWORD size = sizeof quiet;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, uninstall_key, L"QuietUninstallString", RRF_RT_REG_SZ, nullptr, quiet,
                       &size) != ERROR_SUCCESS) {
        print(L"exit=no-QuietUninstallString\n");
        return 1;
    }
    std::wstring command = std::wstring(quiet) + L" \"/Log=" + record + L"\"";
    print(L"command=" + command + L"\n");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        print(L"exit=start-failed " + std::to_wstring(::GetLastError()) + L"\n");
        return 1;
    }
    const ks::unique_handle process(info.hProcess);
    const ks::unique_handle thread(info.hThread);
    if (::WaitForSingleObject(process.get(), 300000) != WAIT_OBJECT_0) {
        print(L"exit=timeout\n");
        return 1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    print(L"exit=" + std::to_wstring(static_cast<int>(code)) + L"\n");
    return 0;
}

struct search {
    std::wstring prefix;
    HWND found = nullptr;
};

BOOL CALLBACK find_titled(HWND window, LPARAM context)
{
    auto* s = reinterpret_cast<search*>(context);
    wchar_t title[512] = {};
    ::InternalGetWindowText(window, title, 512);
    if (::IsWindowVisible(window) && std::wstring(title).compare(0, s->prefix.size(), s->prefix) == 0) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK print_control(HWND control, LPARAM)
{
    wchar_t text[512] = {};
    ::InternalGetWindowText(control, text, 512);
    print(L"control " + std::to_wstring(::GetDlgCtrlID(control)) + L" " +
          (::IsWindowVisible(control) ? L"visible" : L"hidden") + L" " +
          (::IsWindowEnabled(control) ? L"enabled" : L"disabled") + L" " + text + L"\n");
    return TRUE;
}

struct process_search {
    DWORD pid;
    HWND other;
    HWND found = nullptr;
};

BOOL CALLBACK find_of_process(HWND window, LPARAM context)
{
    auto* s = reinterpret_cast<process_search*>(context);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == s->pid && window != s->other && ::IsWindowVisible(window)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// Prints a window's handle, its rectangle on the screen, its title and its controls.
int describe(HWND found)
{
    if (found == nullptr) {
        print(L"no window\n");
        return 1;
    }
    // Give the dialog the time to paint before it is photographed.
    ::Sleep(300);
    RECT r{};
    ::GetWindowRect(found, &r);
    wchar_t title[512] = {};
    ::InternalGetWindowText(found, title, 512);
    wchar_t handle[32] = {};
    std::swprintf(handle, 32, L"%llu", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(found)));
    print(std::wstring(L"window ") + handle + L" " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
          std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top) + L" " + title + L"\n");
    ::EnumChildWindows(found, &print_control, 0);
    return 0;
}

// window PREFIX [MS]: the first visible top-level window whose title begins with PREFIX.
int window(const std::wstring& prefix, DWORD timeout_ms)
{
    search s{prefix};
    for (DWORD waited = 0;; waited += wait_step_ms) {
        ::EnumWindows(&find_titled, reinterpret_cast<LPARAM>(&s));
        if (s.found != nullptr || waited >= timeout_ms) {
            break;
        }
        ::Sleep(wait_step_ms);
    }
    return describe(s.found);
}

// top PID [OTHER] [MS]: the topmost visible top-level window of a process, other than OTHER.
int top(DWORD pid, HWND other, DWORD timeout_ms)
{
    process_search s{pid, other};
    for (DWORD waited = 0;; waited += wait_step_ms) {
        s.found = nullptr;
        ::EnumWindows(&find_of_process, reinterpret_cast<LPARAM>(&s));
        if (s.found != nullptr || waited >= timeout_ms) {
            break;
        }
        ::Sleep(wait_step_ms);
    }
    return describe(s.found);
}

HWND handle_of(const wchar_t* text)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(text, nullptr, 10)));
}

// gone HWND [MS]: waits until a window no longer exists.
int gone(HWND window, DWORD timeout_ms)
{
    for (DWORD waited = 0; ::IsWindow(window); waited += wait_step_ms) {
        if (waited >= timeout_ms) {
            print(L"still there\n");
            return 1;
        }
        ::Sleep(wait_step_ms);
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    const auto number = [&](int at, DWORD fallback) {
        return argc > at ? static_cast<DWORD>(std::wcstoul(argv[at], nullptr, 10)) : fallback;
    };
    if (command == L"reset") {
        return reset();
    }
    if (command == L"install" && (argc == 5 || argc == 6)) {
        return install(argv[2], argv[3], argv[4], argc == 6 ? static_cast<int>(number(5, 0)) : -1);
    }
    if (command == L"account" && argc >= 3) {
        return account(std::wstring(argv[2]) == L"after", argc > 3 && std::wstring(argv[3]) == L"keep-private");
    }
    if (command == L"run" && argc == 3) {
        return run(argv[2]);
    }
    if (command == L"quiet-uninstall" && argc == 3) {
        return quiet_uninstall(argv[2]);
    }
    if (command == L"window" && argc >= 3) {
        return window(argv[2], number(3, 20000));
    }
    if (command == L"press" && argc == 4) {
        // A button press as the dialog manager reports it; posted, so the drive never waits on the work.
        const HWND dialog = handle_of(argv[2]);
        const int id = static_cast<int>(number(3, 0));
        return ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                              reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)))
                   ? 0
                   : 1;
    }
    if (command == L"click" && argc == 4) {
        return ::PostMessageW(::GetDlgItem(handle_of(argv[2]), static_cast<int>(number(3, 0))), BM_CLICK, 0, 0) ? 0
                                                                                                                : 1;
    }
    if (command == L"syscommand" && argc == 4) {
        return ::PostMessageW(handle_of(argv[2]), WM_SYSCOMMAND, number(3, 0), 0) ? 0 : 1;
    }
    if (command == L"top" && argc >= 3) {
        return top(number(2, 0), argc > 3 ? handle_of(argv[3]) : nullptr, number(4, 20000));
    }
    if (command == L"set-event" && argc == 3) {
        const ks::unique_handle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]));
        return event && ::SetEvent(event.get()) ? 0 : 1;
    }
    if (command == L"gone" && argc >= 3) {
        return gone(handle_of(argv[2]), number(3, 20000));
    }
    if (command == L"helper-gone") {
        for (DWORD waited = 0; !helper_files().empty(); waited += wait_step_ms) {
            if (waited >= number(2, 20000)) {
                return 1;
            }
            ::Sleep(wait_step_ms);
        }
        return 0;
    }
    print(L"usage: demo_tool reset | install UNINSTALLER PRODUCT LIST [LANGUAGE] | account before|after [keep-private] | "
          L"run EXE | quiet-uninstall RECORD | window PREFIX [MS] | top PID [OTHER] [MS] | set-event NAME | press HWND ID | click HWND ID | syscommand HWND ID | gone HWND [MS] | "
          L"helper-gone [MS]\n");
    return 2;
}
