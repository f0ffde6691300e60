// The real uninstaller driven as a user would: a sample product installed into a fresh folder and the
// registry, Uninstall.exe started from it, its windows found, read and answered with posted clicks and
// keys, then the files, the registry, the stand-in product's record, the temporary folder, the shared
// objects and the exit code checked. Every wait is bounded; only processes started here are ended.
//
// KS_E2E_UNINSTALLER names another uninstaller to drive (the 32-bit build), KS_E2E_REGISTRY_VIEW=32
// makes the sample installer write the 32-bit registry view, and KS_E2E_SLOW=1 stretches every wait
// for an emulated program.

#include "kit/product_kit.h"
#include "platform/instance_counter.h"
#include "platform/single_instance_mutex.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "support/sample_product.h"
#include "support/scoped_environment.h"
#include "support/stand_in_product.h"
#include "support/temp_folder.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ks::unique_handle;
using ks::test::path_exists;
using ks::test::sample_product;
using ks::test::scoped_environment;

const std::wstring lock_name = L"Global\\Tavrel6.{5ead623c-dfcd-474d-8e3c-e6978cac039e}";
const std::wstring counter_name = L"Tavrel6.{a3526b56-ca7c-4e16-8a26-da7758a378fd}";
const std::wstring english_title = L"Uninstaller \u2013 Brenlo 6.04f";

std::wstring environment(const wchar_t* name)
{
    wchar_t buffer[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 1024);
    return length > 0 && length < 1024 ? std::wstring(buffer, length) : std::wstring();
}

bool slow()
{
    return environment(L"KS_E2E_SLOW") == L"1";
}

// A wait of the given length, stretched for an emulated program.
DWORD bound(DWORD ms)
{
    return slow() ? ms + 400000 : ms;
}

std::wstring build_folder()
{
    return ks::test::test_program_folder() + L"\\..\\..";
}

std::wstring uninstaller_under_test()
{
    const std::wstring given = environment(L"KS_E2E_UNINSTALLER");
    return given.empty() ? build_folder() + L"\\Uninstall.exe" : given;
}

REGSAM registry_view()
{
    return environment(L"KS_E2E_REGISTRY_VIEW") == L"32" ? KEY_WOW64_32KEY : 0;
}

std::wstring text_of(HWND window)
{
    wchar_t text[512] = {};
    ::InternalGetWindowText(window, text, 512);
    return text;
}

std::wstring class_of(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

struct window_search {
    DWORD process_id; // 0: any process
    std::function<bool(HWND)> accept;
    HWND found = nullptr;
};

BOOL CALLBACK search_window(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<window_search*>(context);
    DWORD process_id = 0;
    ::GetWindowThreadProcessId(window, &process_id);
    if ((search->process_id == 0 || process_id == search->process_id) && ::IsWindowVisible(window) &&
        class_of(window) == L"#32770" && search->accept(window)) {
        search->found = window;
        search->process_id = process_id;
        return FALSE;
    }
    return TRUE;
}

// Any visible top-level window of the process.
BOOL CALLBACK search_any_window(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<window_search*>(context);
    DWORD process_id = 0;
    ::GetWindowThreadProcessId(window, &process_id);
    if (process_id == search->process_id && ::IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The uninstaller started by a test, ended at the end of the test if it is still running.
class uninstaller_process {
public:
    // With a Unix locale the program is started the way a user of that locale starts it, from the Unix
    // side with that locale in its environment: Wine decides the user's Windows language from it when
    // the process starts, and a Windows parent cannot pass it on. Its windows are then found by their
    // process once the first one shows.
    explicit uninstaller_process(const std::wstring& path, const wchar_t* unix_locale = nullptr,
                                 const std::wstring& arguments = {})
        : uninstaller_process((unix_locale != nullptr ? L"\"Z:\\usr\\bin\\env\" LC_ALL=" + std::wstring(unix_locale) +
                                                            L" /usr/lib/wine/wine64 \"" + unix_path(path) + L"\""
                                                      : L"\"" + path + L"\"") +
                                  arguments,
                              unix_locale != nullptr)
    {
    }

    // A whole command line, as a package manager starts what QuietUninstallString holds.
    static uninstaller_process command_line(const std::wstring& command) { return uninstaller_process(command, false); }

    uninstaller_process(uninstaller_process&&) = default;

private:
    uninstaller_process(std::wstring command, bool by_window) : by_window_(by_window)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &started)) {
            ADD_FAILURE() << "cannot start the uninstaller: " << ::GetLastError();
            return;
        }
        const unique_handle thread(started.hThread);
        if (by_window_) {
            // Not the uninstaller's own process.
            const unique_handle starter(started.hProcess);
            return;
        }
        process_.reset(started.hProcess);
        id_ = started.dwProcessId;
    }

public:
    static std::wstring unix_path(const std::wstring& path)
    {
        using unix_file_name = char*(CDECL*)(const wchar_t*);
        const auto convert = reinterpret_cast<unix_file_name>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (convert == nullptr) {
            return path;
        }
        char* unix = convert(path.c_str());
        std::wstring wide;
        for (const char* c = unix; c != nullptr && *c != '\0'; ++c) {
            wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        }
        ::HeapFree(::GetProcessHeap(), 0, unix);
        return wide;
    }
    ~uninstaller_process()
    {
        if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(process_.get(), 1000);
            ::WaitForSingleObject(process_.get(), 5000);
        }
    }
    uninstaller_process(const uninstaller_process&) = delete;
    uninstaller_process& operator=(const uninstaller_process&) = delete;

    // A visible dialog window of the process that the predicate accepts, or null after the time.
    HWND wait_for_window(const std::function<bool(HWND)>& accept, DWORD timeout_ms) const
    {
        const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
        do {
            window_search search{id_, accept};
            ::EnumWindows(&search_window, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr && by_window_ && !process_) {
                process_.reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                                             id_ = search.process_id));
            }
            if (search.found != nullptr) {
                // Let it finish its initialisation.
                ::Sleep(100);
                return search.found;
            }
            if (process_ && ::WaitForSingleObject(process_.get(), 20) == WAIT_OBJECT_0) {
                return nullptr;
            }
            if (!process_) {
                ::Sleep(20);
            }
        } while (::GetTickCount64() < deadline);
        return nullptr;
    }

    HWND wait_for_dialog(const std::wstring& title = english_title) const
    {
        const HWND found = wait_for_window(
            [&](HWND w) { return text_of(w) == title && ::GetDlgItem(w, 1001) != nullptr; }, bound(20000));
        if (found == nullptr) {
            // Says what the process shows instead.
            wait_for_window(
                [](HWND w) {
                    const std::wstring text = text_of(w);
                    ADD_FAILURE() << "instead: " << std::string(text.begin(), text.end());
                    return true;
                },
                0);
        }
        return found;
    }

    // A message box: a dialog with the box's text control.
    HWND wait_for_box(const std::set<HWND>& seen = {}) const
    {
        return wait_for_window([&](HWND w) { return ::GetDlgItem(w, 0xFFFF) != nullptr && seen.count(w) == 0; },
                               bound(20000));
    }

    // The exit code once the process has ended within the time; 1000 when it has not.
    DWORD wait_for_exit(DWORD timeout_ms = 20000) const
    {
        if (::WaitForSingleObject(process_.get(), bound(timeout_ms)) != WAIT_OBJECT_0) {
            return 1000;
        }
        DWORD code = 1000;
        ::GetExitCodeProcess(process_.get(), &code);
        return code;
    }

    DWORD id() const { return id_; }

    // For a program started from the Unix side that shows no window: its process found by its path.
    bool attach_by_path(const std::wstring& program, DWORD timeout_ms)
    {
        const ULONGLONG deadline = ::GetTickCount64() + bound(timeout_ms);
        do {
            const unique_handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
            PROCESSENTRY32W entry{};
            entry.dwSize = sizeof entry;
            for (BOOL more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
                 more = ::Process32NextW(snapshot.get(), &entry)) {
                unique_handle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                                    FALSE, entry.th32ProcessID));
                wchar_t image[MAX_PATH] = {};
                DWORD size = MAX_PATH;
                if (process && ::QueryFullProcessImageNameW(process.get(), 0, image, &size) &&
                    ::CompareStringOrdinal(image, -1, program.c_str(), -1, TRUE) == CSTR_EQUAL) {
                    process_ = std::move(process);
                    id_ = entry.th32ProcessID;
                    return true;
                }
            }
            ::Sleep(50);
        } while (::GetTickCount64() < deadline);
        return false;
    }

    // Whether the process showed a visible window of its own before it ended (watched until then, or
    // until the time is up).
    bool showed_a_window(DWORD timeout_ms) const
    {
        const ULONGLONG deadline = ::GetTickCount64() + bound(timeout_ms);
        do {
            window_search search{id_, [](HWND) { return true; }};
            ::EnumWindows(&search_any_window, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) {
                return true;
            }
        } while (::WaitForSingleObject(process_.get(), 10) == WAIT_TIMEOUT && ::GetTickCount64() < deadline);
        return false;
    }

private:
    mutable unique_handle process_;
    mutable DWORD id_ = 0;
    bool by_window_ = false;
};

void post_command(HWND dialog, int id)
{
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

void post_key(HWND window, WPARAM key)
{
    ::PostMessageW(window, WM_KEYDOWN, key, 1);
    ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

HWND focus_of(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

WORD default_id(HWND dialog)
{
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(dialog, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    return HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : 0;
}

// The semaphore's count seen from outside, without changing it; -1 when there is no semaphore.
LONG instance_count()
{
    const unique_handle semaphore(::OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, (L"Global\\" + counter_name).c_str()));
    LONG previous = -1;
    if (!semaphore || !::ReleaseSemaphore(semaphore.get(), 1, &previous)) {
        return -1;
    }
    ::WaitForSingleObject(semaphore.get(), 0);
    return previous;
}

// Whether another process holds the application lock now.
bool lock_held_elsewhere()
{
    const unique_handle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, lock_name.c_str()));
    if (!mutex) {
        return false;
    }
    const DWORD wait = ::WaitForSingleObject(mutex.get(), 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        ::ReleaseMutex(mutex.get());
        return false;
    }
    return true;
}

std::vector<std::wstring> files_in(const std::wstring& folder, const wchar_t* pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const ks::unique_find search(::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found));
    if (search) {
        do {
            names.push_back(found.cFileName);
        } while (::FindNextFileW(search.get(), &found));
    }
    return names;
}

std::set<std::wstring> as_set(const std::vector<std::wstring>& names)
{
    return std::set<std::wstring>(names.begin(), names.end());
}

std::wstring windows_temp_folder()
{
    wchar_t windows[MAX_PATH] = {};
    const UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    std::wstring folder(windows, length < MAX_PATH ? length : 0);
    if (!folder.empty() && folder.back() == L'\\') {
        folder.pop_back();
    }
    return folder + L"\\Temp";
}

bool wait_until(const std::function<bool()>& done, DWORD timeout_ms)
{
    const ULONGLONG deadline = ::GetTickCount64() + bound(timeout_ms);
    while (!done()) {
        if (::GetTickCount64() >= deadline) {
            return false;
        }
        ::Sleep(50);
    }
    return true;
}

// Ticks "Keep private Parameters." with a posted click; true once the box reads checked.
bool tick_keep_private(HWND dialog)
{
    ::PostMessageW(::GetDlgItem(dialog, 1000), BM_CLICK, 0, 0);
    return wait_until(
        [&] {
            DWORD_PTR state = 0;
            ::SendMessageTimeoutW(::GetDlgItem(dialog, 1000), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
            return state == BST_CHECKED;
        },
        5000);
}

std::wstring read_record(const std::wstring& path)
{
    const std::string bytes = path_exists(path) ? ks::test::read_file(path) : std::string();
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// A test's world: its own folders, its own temporary folder (where the helper is unpacked), the
// stand-in's record, and the sample product.
class uninstaller_test : public ::testing::Test {
protected:
    void install(sample_product::log_encoding log = sample_product::log_encoding::utf16,
                 DWORD stored_language = 0xFFFFFFFF, const std::wstring& product_executable = {})
    {
        sample_product::options how;
        how.uninstaller = uninstaller_under_test();
        how.product_executable = product_executable.empty()
                                     ? build_folder() + L"\\tests\\uninstall\\" + ks::test::stand_in_program_name
                                     : product_executable;
        how.registry_view = registry_view();
        how.log = log;
        how.stored_language = stored_language;
        product_ = std::make_unique<sample_product>(root_ / L"install", how);
    }

    sample_product& product() { return *product_; }
    std::wstring record() const { return read_record(record_path_); }
    // The helpers unpacked during this test: in its temporary folder, or in the Windows folder's Temp, where
    // an elevated uninstaller writes them (under Wine every process is elevated).
    std::vector<std::wstring> unpacked_helpers() const
    {
        std::vector<std::wstring> names = files_in(tmp_, L"ks-*.tmp");
        for (const std::wstring& name : files_in(windows_temp_, L"ks-*.tmp")) {
            if (windows_helpers_before_.count(name) == 0) {
                names.push_back(windows_temp_ + L"\\" + name);
            }
        }
        return names;
    }

    // Nothing of the product removed, no helper unpacked.
    void expect_nothing_removed()
    {
        for (const std::wstring& file : product().removed_files) {
            EXPECT_TRUE(path_exists(file));
        }
        EXPECT_TRUE(path_exists(product().private_file));
        EXPECT_TRUE(path_exists(product().log_path()));
        EXPECT_TRUE(path_exists(product().uninstaller_path()));
        EXPECT_TRUE(product().uninstall_key_exists());
        EXPECT_EQ(record(), L"");
        EXPECT_TRUE(unpacked_helpers().empty());
    }

    // Presses Uninstall and answers the confirmation with Yes.
    void confirm(const uninstaller_process& run, HWND dialog)
    {
        post_command(dialog, IDOK);
        const HWND box = run.wait_for_box();
        ASSERT_NE(box, nullptr);
        post_command(box, IDYES);
    }

    ks::test::temp_folder root_;
    std::wstring tmp_ = root_ / L"tmp";

private:
    bool made_tmp_ = ::CreateDirectoryW(tmp_.c_str(), nullptr) != FALSE;
    scoped_environment tmp_variable_{L"TMP", tmp_};
    scoped_environment temp_variable_{L"TEMP", tmp_};
    std::wstring windows_temp_ = windows_temp_folder();
    std::set<std::wstring> windows_helpers_before_ = as_set(files_in(windows_temp_, L"ks-*.tmp"));
    std::wstring record_path_ = root_ / L"stand-in.txt";
    scoped_environment record_variable_{ks::test::stand_in_record_variable, record_path_};
    std::unique_ptr<sample_product> product_;
};

TEST_F(uninstaller_test, confirm_in_english)
{
    install();
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(text_of(::GetDlgItem(dialog, 1001)), L"'Brenlo 6.04f' Uninstallation.");
    EXPECT_EQ(text_of(::GetDlgItem(dialog, IDOK)), L"Uninstall");
    EXPECT_EQ(text_of(::GetDlgItem(dialog, IDCANCEL)), L"Cancel");
    EXPECT_EQ(text_of(::GetDlgItem(dialog, 1000)), L"Keep private Parameters.");
    EXPECT_EQ(text_of(::GetDlgItem(dialog, 1002)), L"Uninstalling. Please wait...");
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, 1002)));
    EXPECT_EQ(focus_of(dialog), ::GetDlgItem(dialog, IDCANCEL));
    EXPECT_EQ(default_id(dialog), IDOK);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)) & WS_EX_APPWINDOW, DWORD{WS_EX_APPWINDOW});
    EXPECT_TRUE(lock_held_elsewhere());
    EXPECT_EQ(instance_count(), 1);

    post_command(dialog, IDOK);
    const HWND box = run.wait_for_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text_of(box), L"Uninstaller");
    EXPECT_EQ(text_of(::GetDlgItem(box, 0xFFFF)), L"Do you confirm Brenlo Uninstallation?");
    EXPECT_NE(::GetDlgItem(box, IDYES), nullptr);
    EXPECT_NE(::GetDlgItem(box, IDNO), nullptr);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), dialog);
    // No is preselected: it has the focus and the default button's look.
    EXPECT_EQ(focus_of(box), ::GetDlgItem(box, IDNO));
    EXPECT_EQ(::GetWindowLongW(::GetDlgItem(box, IDNO), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
    post_command(box, IDYES);

    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const std::wstring command = L"command=\"" + product().product_path() + L"\" /unregister /Background\n";
    EXPECT_EQ(record().substr(0, command.size()), command);
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file)) << std::string(file.begin(), file.end());
    }
    EXPECT_FALSE(path_exists(product().private_file));
    EXPECT_TRUE(path_exists(product().kept_file));
    EXPECT_FALSE(path_exists(product().install_folder + L"\\data"));
    EXPECT_FALSE(path_exists(product().log_path()));
    EXPECT_FALSE(product().uninstall_key_exists());

    // The helper removes the uninstaller and its folder, then the command interpreter removes the helper.
    EXPECT_TRUE(wait_until([&] { return !path_exists(product().install_folder); }, 30000));
    EXPECT_FALSE(path_exists(product().uninstaller_path()));
    EXPECT_TRUE(path_exists(product().settings_folder));
    EXPECT_TRUE(wait_until([&] { return unpacked_helpers().empty(); }, 30000));
    EXPECT_FALSE(lock_held_elsewhere());
    EXPECT_LE(instance_count(), 0);
}

// While the product's executable runs the dialog shows the wait line with its controls disabled, and
// the lock is free for the product to take.
TEST_F(uninstaller_test, while_the_product_unregisters)
{
    install();
    const std::wstring go = L"ks-e2e-go-" + std::to_wstring(::GetCurrentProcessId());
    const scoped_environment wait_variable(ks::test::stand_in_wait_variable, go);
    const unique_handle started(::CreateEventW(nullptr, TRUE, FALSE, (go + ks::test::stand_in_started_suffix).c_str()));
    const unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, go.c_str()));
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    confirm(run, dialog);
    ASSERT_EQ(::WaitForSingleObject(started.get(), bound(20000)), DWORD{WAIT_OBJECT_0});
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog, 1002)));
    for (const int id : {IDOK, IDCANCEL, 1000}) {
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, id))) << id;
    }
    EXPECT_FALSE(lock_held_elsewhere());
    EXPECT_TRUE(path_exists(product().log_path()));
    ::SetEvent(release.get());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_NE(record().find(L"released=yes\n"), std::wstring::npos);
    EXPECT_FALSE(path_exists(product().log_path()));
}

// A product that sends a message to every top-level window while it unregisters gets its answer.
TEST_F(uninstaller_test, product_broadcasting_while_it_unregisters)
{
    install();
    const scoped_environment broadcast(ks::test::stand_in_broadcast_variable, L"1");
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    confirm(run, dialog);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_NE(record().find(L"broadcast=done\n"), std::wstring::npos);
    EXPECT_FALSE(product().uninstall_key_exists());
}

enum class declined_by { cancel_button, escape, close_box, no_at_confirmation };

class declined_test : public uninstaller_test, public ::testing::WithParamInterface<declined_by> {};

TEST_P(declined_test, nothing_removed)
{
    install();
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    switch (GetParam()) {
    case declined_by::cancel_button:
        post_command(dialog, IDCANCEL);
        break;
    case declined_by::escape:
        post_key(::GetDlgItem(dialog, IDCANCEL), VK_ESCAPE);
        break;
    case declined_by::close_box:
        ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case declined_by::no_at_confirmation: {
        post_command(dialog, IDOK);
        const HWND box = run.wait_for_box();
        ASSERT_NE(box, nullptr);
        post_command(box, IDNO);
        // The dialog stays as it was.
        ASSERT_TRUE(wait_until([&] { return !::IsWindow(box); }, 10000));
        ::Sleep(200);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog, IDOK)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, 1002)));
        post_command(dialog, IDCANCEL);
        break;
    }
    }
    EXPECT_EQ(run.wait_for_exit(), 0u);
    expect_nothing_removed();
    EXPECT_FALSE(lock_held_elsewhere());
}

INSTANTIATE_TEST_SUITE_P(uninstaller, declined_test,
                         ::testing::Values(declined_by::cancel_button, declined_by::escape, declined_by::close_box,
                                           declined_by::no_at_confirmation));

TEST_F(uninstaller_test, keep_private_parameters)
{
    install();
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(tick_keep_private(dialog));
    confirm(run, dialog);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const std::wstring command = L"command=\"" + product().product_path() + L"\" /UnregFileType /Background\n";
    EXPECT_EQ(record().substr(0, command.size()), command);
    EXPECT_TRUE(path_exists(product().private_file));
    EXPECT_TRUE(path_exists(product().kept_file));
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file));
    }
}

struct language_case {
    const char* name;
    const wchar_t* unix_locale; // null: the prefix's own
    DWORD stored_language;
    const wchar_t* title;
    const wchar_t* status;
    const wchar_t* uninstall;
    const wchar_t* cancel;
};

class language_test : public uninstaller_test, public ::testing::WithParamInterface<language_case> {};

TEST_P(language_test, dialog_texts)
{
    const language_case& c = GetParam();
    install(sample_product::log_encoding::ansi, c.stored_language);
    uninstaller_process run(product().uninstaller_path(), c.unix_locale);
    const HWND dialog = run.wait_for_dialog(c.title);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text_of(::GetDlgItem(dialog, 1001)), c.status);
    EXPECT_EQ(text_of(::GetDlgItem(dialog, IDOK)), c.uninstall);
    EXPECT_EQ(text_of(::GetDlgItem(dialog, IDCANCEL)), c.cancel);
    post_command(dialog, IDCANCEL);
    EXPECT_EQ(run.wait_for_exit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    uninstaller, language_test,
    ::testing::Values(language_case{"french_user", L"fr_FR.UTF-8", 0xFFFFFFFF,
                                    L"D\u00e9sinstalleur \u2013 Tavrel 6.04f",
                                    L"D\u00e9sinstallation de 'Tavrel 6.04f'.", L"D\u00e9sinstaller", L"Annuler"},
                      language_case{"stored_german", nullptr, 2, L"Deinstallierer \u2013 Brenlo 6.04f",
                                    L"'Brenlo 6.04f' Deinstallation.", L"Deinstallieren", L"Abbrechen"},
                      language_case{"stored_over_user", L"fr_FR.UTF-8", 2, L"Deinstallierer \u2013 Brenlo 6.04f",
                                    L"'Brenlo 6.04f' Deinstallation.", L"Deinstallieren", L"Abbrechen"},
                      language_case{"incomplete_danish_in_english", nullptr, 6, L"Uninstaller \u2013 Brenlo 6.04f",
                                    L"'Brenlo 6.04f' Uninstallation.", L"Uninstall", L"Cancel"},
                      language_case{"dutch_user_in_english", L"nl_NL.UTF-8", 0xFFFFFFFF,
                                    L"Uninstaller \u2013 Brenlo 6.04f", L"'Brenlo 6.04f' Uninstallation.", L"Uninstall",
                                    L"Cancel"}),
    [](const ::testing::TestParamInfo<language_case>& info) { return std::string(info.param.name); });

TEST_F(uninstaller_test, confirm_with_an_8_bit_log)
{
    install(sample_product::log_encoding::ansi);
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    confirm(run, dialog);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file));
    }
    EXPECT_FALSE(path_exists(product().log_path()));
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_TRUE(wait_until([&] { return !path_exists(product().install_folder); }, 30000));
}

// A second copy stops at the lock; it had registered as a running instance like the first.
TEST_F(uninstaller_test, second_copy)
{
    install();
    uninstaller_process first(product().uninstaller_path());
    const HWND dialog = first.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    uninstaller_process second(product().uninstaller_path());
    const HWND box = second.wait_for_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text_of(box), L"Uninstall 2.04a");
    EXPECT_EQ(text_of(::GetDlgItem(box, 0xFFFF)), L"Resource in use.");
    EXPECT_EQ(::GetWindow(box, GW_OWNER), nullptr);
    EXPECT_EQ(instance_count(), 2);
    post_command(box, IDOK);
    EXPECT_EQ(second.wait_for_exit(), 0u);
    EXPECT_EQ(instance_count(), 1);
    EXPECT_TRUE(::IsWindow(dialog));
    post_command(dialog, IDCANCEL);
    EXPECT_EQ(first.wait_for_exit(), 0u);
    expect_nothing_removed();
}

// This test acts as the running product: it holds one count of the family's semaphore.
TEST_F(uninstaller_test, product_running_retry_until_it_ends)
{
    install();
    auto product_running = std::make_unique<ks::instance_counter>(counter_name);
    ASSERT_EQ(product_running->held(), 1);
    uninstaller_process run(product().uninstaller_path());
    std::set<HWND> seen;
    for (int i = 0; i < 2; ++i) {
        const HWND box = run.wait_for_box(seen);
        ASSERT_NE(box, nullptr);
        seen.insert(box);
        EXPECT_EQ(text_of(box), english_title);
        EXPECT_EQ(text_of(::GetDlgItem(box, 0xFFFF)), L"You should close 'Brenlo' before continuing Uninstallation.");
        EXPECT_NE(::GetDlgItem(box, IDRETRY), nullptr);
        EXPECT_NE(::GetDlgItem(box, IDCANCEL), nullptr);
        if (i == 1) {
            product_running.reset();
        }
        post_command(box, IDRETRY);
        ASSERT_TRUE(wait_until([&] { return !::IsWindow(box); }, 10000));
    }
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    post_command(dialog, IDCANCEL);
    EXPECT_EQ(run.wait_for_exit(), 0u);
}

TEST_F(uninstaller_test, product_running_cancel)
{
    install();
    const ks::instance_counter product_running(counter_name);
    uninstaller_process run(product().uninstaller_path());
    const HWND box = run.wait_for_box();
    ASSERT_NE(box, nullptr);
    post_command(box, IDCANCEL);
    EXPECT_EQ(run.wait_for_exit(), 0u);
    expect_nothing_removed();
}

// Another program of the family holds the lock (here the test itself).
TEST_F(uninstaller_test, lock_held_by_another_process)
{
    install();
    ks::single_instance_mutex held;
    held.create(L"Tavrel6.{5ead623c-dfcd-474d-8e3c-e6978cac039e}", true, true);
    ASSERT_TRUE(held.owned());
    uninstaller_process run(product().uninstaller_path());
    const HWND box = run.wait_for_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text_of(::GetDlgItem(box, 0xFFFF)), L"Resource in use.");
    EXPECT_EQ(text_of(box), L"Uninstall 2.04a");
    post_command(box, IDOK);
    EXPECT_EQ(run.wait_for_exit(), 0u);
    expect_nothing_removed();
}

RECT rect_of(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}

TEST_F(uninstaller_test, about_from_the_system_menu)
{
    install();
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    // Wine gives no system menu for another process's window: the About item itself is checked by the
    // dialog's tests inside their own process.
    EXPECT_EQ(::GetSystemMenu(dialog, FALSE), nullptr);
    struct opening {
        WPARAM command;
        bool escape;
    };
    for (const opening o : {opening{16, false}, opening{26, true}}) {
        SCOPED_TRACE(o.command);
        ::PostMessageW(dialog, WM_SYSCOMMAND, o.command, 0);
        const HWND about =
            run.wait_for_window([](HWND w) { return text_of(w) == L"About 'Uninstaller'"; }, bound(20000));
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(::GetWindow(about, GW_OWNER), dialog);
        EXPECT_EQ(text_of(::GetDlgItem(about, 1019)), L"Uninstall 2.04a");
        EXPECT_EQ(text_of(::GetDlgItem(about, 1020)), L"\u00a9 2026 Kestrin. All rights reserved.");
        const RECT outer = rect_of(dialog);
        const RECT inner = rect_of(about);
        EXPECT_LE(std::abs((outer.left + outer.right) - (inner.left + inner.right)), 1);
        EXPECT_LE(std::abs((outer.top + outer.bottom) - (inner.top + inner.bottom)), 1);
        if (o.escape) {
            post_key(::GetDlgItem(about, IDOK), VK_ESCAPE);
        } else {
            post_command(about, IDOK);
        }
        EXPECT_TRUE(wait_until([&] { return !::IsWindow(about); }, 10000));
    }
    EXPECT_TRUE(::IsWindowEnabled(dialog));
    post_command(dialog, IDCANCEL);
    EXPECT_EQ(run.wait_for_exit(), 0u);
    expect_nothing_removed();
}

// Without any log only the unregistration runs; the helper still removes the uninstaller itself.
TEST_F(uninstaller_test, no_log_anywhere)
{
    install(sample_product::log_encoding::none);
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    confirm(run, dialog);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_NE(record().find(L" /unregister /Background\n"), std::wstring::npos);
    EXPECT_TRUE(wait_until([&] { return !path_exists(product().uninstaller_path()); }, 30000));
    for (const std::wstring& file : product().removed_files) {
        EXPECT_TRUE(path_exists(file));
    }
    EXPECT_TRUE(path_exists(product().install_folder));
    EXPECT_TRUE(product().uninstall_key_exists());
    EXPECT_TRUE(wait_until([&] { return unpacked_helpers().empty(); }, 30000));
}

TEST_F(uninstaller_test, read_only_log_and_a_locked_file)
{
    install();
    ASSERT_TRUE(::SetFileAttributesW(product().log_path().c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring locked = product().install_folder + L"\\readme.txt";
    const ks::unique_file open_file(
        ::CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open_file);
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    confirm(run, dialog);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_FALSE(path_exists(product().log_path()));
    EXPECT_TRUE(path_exists(locked));
    for (const std::wstring& file : product().removed_files) {
        if (file != locked) {
            EXPECT_FALSE(path_exists(file));
        }
    }
    EXPECT_FALSE(product().uninstall_key_exists());
    // The folder keeps the locked file, so the helper removes only the uninstaller.
    EXPECT_TRUE(wait_until([&] { return !path_exists(product().uninstaller_path()); }, 30000));
    EXPECT_TRUE(path_exists(product().install_folder));
}

// The product's Uninstall key cannot be read: the stored language (German) is not used, the log
// beside the uninstaller is, and the uninstall runs as usual. (Wine still lets the removal delete the
// key whose access list grants nothing.)
TEST_F(uninstaller_test, uninstall_key_unreadable)
{
    install(sample_product::log_encoding::utf16, 2);
    product().deny_access(sample_product::uninstall_subkey);
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    confirm(run, dialog);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_NE(record().find(L" /unregister /Background\n"), std::wstring::npos);
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file));
    }
    EXPECT_FALSE(path_exists(product().log_path()));
    EXPECT_TRUE(wait_until([&] { return !path_exists(product().install_folder); }, 30000));
}

// The record of the product's executable cannot be read: no unregistration, the removal still runs.
TEST_F(uninstaller_test, maker_key_unreadable)
{
    install();
    product().deny_access(sample_product::maker_subkey);
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    confirm(run, dialog);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_EQ(record(), L"");
    EXPECT_FALSE(path_exists(product().log_path()));
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_FALSE(path_exists(product().install_folder + L"\\readme.txt"));
}

// The product-side kit, seen by the real uninstaller: a kit-linked process holds it at its first
// checks, and a product built on the kit answers the unregistration.
TEST_F(uninstaller_test, kit_running_instance_asks_to_close_the_product)
{
    install();
    const ks::kit::running_instance product_running(L"Tavrel6");
    ASSERT_TRUE(product_running.counted());
    uninstaller_process run(product().uninstaller_path());
    const HWND box = run.wait_for_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text_of(::GetDlgItem(box, 0xFFFF)), L"You should close 'Brenlo' before continuing Uninstallation.");
    post_command(box, IDCANCEL);
    EXPECT_EQ(run.wait_for_exit(), 0u);
    expect_nothing_removed();
}

TEST_F(uninstaller_test, kit_application_lock_keeps_the_uninstaller_out)
{
    install();
    ks::kit::application_lock lock(L"Tavrel6");
    ASSERT_TRUE(lock.try_take());
    uninstaller_process run(product().uninstaller_path());
    const HWND box = run.wait_for_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text_of(::GetDlgItem(box, 0xFFFF)), L"Resource in use.");
    post_command(box, IDOK);
    EXPECT_EQ(run.wait_for_exit(), 0u);
    expect_nothing_removed();
}

// One sample installation per test: the fixture removes it at the end.
class kit_unregistration_test : public uninstaller_test, public ::testing::WithParamInterface<bool> {};

TEST_P(kit_unregistration_test, kit_built_product_answers_the_unregistration)
{
    const bool keep_private = GetParam();
    const std::wstring kit_record = root_ / L"kit-record.txt";
    const scoped_environment record_variable(L"KS_DEMO_RECORD", kit_record);
    install(sample_product::log_encoding::utf16, 0xFFFFFFFF, build_folder() + L"\\demo\\sample_product.exe");
    uninstaller_process run(product().uninstaller_path());
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    if (keep_private) {
        ASSERT_TRUE(tick_keep_private(dialog));
    }
    confirm(run, dialog);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const std::string expected =
        "\"" + ks::narrow(product().product_path(), CP_UTF8) +
        (keep_private ? "\" /UnregFileType /Background\r\n" : "\" /unregister /Background\r\n");
    EXPECT_EQ(path_exists(kit_record) ? ks::test::read_file(kit_record) : std::string(), expected);
    EXPECT_EQ(path_exists(product().private_file), keep_private);
    EXPECT_FALSE(product().uninstall_key_exists());
}

INSTANTIATE_TEST_SUITE_P(uninstaller, kit_unregistration_test, ::testing::Bool());

// Silent runs, started as a package manager starts them: the command line read back from
// QuietUninstallString, with "/Log=<file>" added the way a package manager adds its caller's arguments.

using boost::property_tree::ptree;

struct record_lines {
    std::vector<ptree> lines;
    std::size_t unparsed = 0;
};

record_lines read_run_record(const std::wstring& path)
{
    record_lines record;
    if (!path_exists(path)) {
        return record;
    }
    std::istringstream in(ks::test::read_file(path));
    for (std::string line; std::getline(in, line);) {
        ptree tree;
        std::istringstream one(line);
        try {
            boost::property_tree::read_json(one, tree);
            record.lines.push_back(tree);
        } catch (const std::exception&) {
            ++record.unparsed;
        }
    }
    return record;
}

// Entry lines by their index in the log: "result/error".
std::map<int, std::string> entry_results(const record_lines& record)
{
    std::map<int, std::string> results;
    for (const ptree& line : record.lines) {
        if (line.get<std::string>("record", "") == "entry") {
            results[line.get<int>("index")] = line.get<std::string>("result") + "/" + line.get<std::string>("error");
        }
    }
    return results;
}

std::string narrow_utf8(const std::wstring& text)
{
    return ks::narrow(text, CP_UTF8);
}

class silent_test : public uninstaller_test {
protected:
    std::wstring record_path_ = root_ / L"run record.jsonl";

    // QuietUninstallString with the record asked for, quoted whole as its path holds a space.
    std::wstring quiet_command(const std::wstring& more = {})
    {
        return product().uninstall_value(L"QuietUninstallString") + more + L" \"/Log=" + record_path_ + L"\"";
    }

    record_lines run_record() const { return read_run_record(record_path_); }

    // What every run that did not start the uninstall leaves: everything in place, no helper.
    void expect_untouched()
    {
        EXPECT_TRUE(wait_until([] { return !lock_held_elsewhere(); }, 10000));
        expect_nothing_removed();
    }
};

TEST_F(silent_test, quiet_uninstall_string_is_the_uninstaller_with_s)
{
    install();
    EXPECT_EQ(product().uninstall_value(L"QuietUninstallString"), L"\"" + product().uninstaller_path() + L"\" /S");
}

// The same removal as a confirmed dialog, with no window at all, and the work done when the process
// ends: only the uninstaller's own file and folder are left for the helper.
TEST_F(silent_test, removes_what_the_dialog_removes_and_ends_after_the_work)
{
    install();
    uninstaller_process run = uninstaller_process::command_line(quiet_command());
    EXPECT_FALSE(run.showed_a_window(60000));
    EXPECT_EQ(run.wait_for_exit(60000), 0u);

    // At the exit, without waiting any further.
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file)) << narrow_utf8(file);
    }
    EXPECT_FALSE(path_exists(product().private_file));
    EXPECT_TRUE(path_exists(product().kept_file));
    EXPECT_FALSE(path_exists(product().install_folder + L"\\data"));
    EXPECT_FALSE(path_exists(product().log_path()));
    EXPECT_FALSE(product().uninstall_key_exists());
    const std::wstring command = L"command=\"" + product().product_path() + L"\" /unregister /Background\n";
    EXPECT_EQ(record().substr(0, command.size()), command);

    const record_lines lines = run_record();
    EXPECT_EQ(lines.unparsed, 0u);
    ASSERT_GE(lines.lines.size(), 2u);
    const ptree& start = lines.lines.front();
    EXPECT_EQ(start.get<std::string>("record"), "start");
    EXPECT_EQ(start.get<std::string>("startup"), "passed");
    EXPECT_EQ(start.get<bool>("options.silent"), true);
    EXPECT_EQ(start.get<bool>("options.keep_private"), false);
    EXPECT_EQ(start.get<std::string>("language.locale"), "en-US");
    EXPECT_EQ(start.get<std::string>("uninstall_log.path"), narrow_utf8(product().log_path()));
    EXPECT_EQ(start.get<std::string>("uninstall_log.encoding"), "utf16");
    EXPECT_EQ(start.get<int>("uninstall_log.entries"), 12);
    EXPECT_EQ(start.get<std::string>("uninstall_log.reader_stop"), "null");
    const std::map<int, std::string> expected = {
        {1, "left/145"},  {2, "removed/0"}, {3, "removed/0"}, {4, "removed/0"},  {5, "removed/0"},  {6, "removed/0"},
        {7, "removed/0"}, {8, "left/145"},  {9, "kept/0"},    {10, "removed/0"}, {11, "removed/0"}, {12, "kept/0"}};
    EXPECT_EQ(entry_results(lines), expected);
    // Entries come in walk order, from the last to the first.
    std::vector<int> order;
    for (const ptree& line : lines.lines) {
        if (line.get<std::string>("record") == "entry") {
            order.push_back(line.get<int>("index"));
        }
    }
    EXPECT_EQ(order, (std::vector<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    std::vector<std::string> kinds;
    for (const ptree& line : lines.lines) {
        const std::string kind = line.get<std::string>("record");
        if (kind != "entry" && (kinds.empty() || kinds.back() != kind)) {
            kinds.push_back(kind);
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"start", "unregistration", "log_file", "hand_off", "end"}));
    for (const ptree& line : lines.lines) {
        if (line.get<std::string>("record") == "unregistration") {
            EXPECT_EQ(line.get<int>("exit_code"), 0);
        }
        if (line.get<std::string>("record") == "hand_off") {
            EXPECT_EQ(line.get<bool>("confirmed"), true);
            EXPECT_EQ(line.get<int>("folder_levels"), 1);
            // Under Wine every process is elevated, so the helper lands in the Windows folder's Temp.
            EXPECT_EQ(line.get<std::string>("helper").rfind(narrow_utf8(windows_temp_folder() + L"\\ks-"), 0), 0u);
        }
    }
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 0);

    // What was left for the helper: the uninstaller and its folder.
    EXPECT_TRUE(wait_until([&] { return !path_exists(product().install_folder); }, 30000));
    EXPECT_TRUE(wait_until([&] { return unpacked_helpers().empty(); }, 30000));
    EXPECT_FALSE(lock_held_elsewhere());
}

// /KeepPrivate: the product is asked to unregister only its file types and private files stay.
TEST_F(silent_test, keep_private)
{
    install();
    uninstaller_process run = uninstaller_process::command_line(quiet_command(L" /KeepPrivate"));
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const std::wstring command = L"command=\"" + product().product_path() + L"\" /UnregFileType /Background\n";
    EXPECT_EQ(record().substr(0, command.size()), command);
    EXPECT_TRUE(path_exists(product().private_file));
    EXPECT_TRUE(path_exists(product().kept_file));
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file));
    }
    const record_lines lines = run_record();
    EXPECT_EQ(entry_results(lines).at(10), "kept/0");
    EXPECT_EQ(lines.lines.front().get<bool>("options.keep_private"), true);
}

// The dialog with /KeepPrivate (and no /S) starts with the box ticked; confirmed, private files stay.
TEST_F(silent_test, keep_private_ticks_the_dialog_box)
{
    install();
    uninstaller_process run(product().uninstaller_path(), nullptr, L" /KeepPrivate");
    const HWND dialog = run.wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    DWORD_PTR state = 0;
    ::SendMessageTimeoutW(::GetDlgItem(dialog, 1000), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
    EXPECT_EQ(state, DWORD_PTR{BST_CHECKED});
    confirm(run, dialog);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_TRUE(path_exists(product().private_file));
    EXPECT_FALSE(path_exists(product().install_folder + L"\\readme.txt"));
}

enum class refusal { lock_held, second_copy, product_running };

struct refusal_case {
    const char* name;
    refusal why;
    DWORD exit_code;
    const char* startup;
};

class silent_refusal_test : public silent_test, public ::testing::WithParamInterface<refusal_case> {};

// Each refusal ends at once with its code: no box, no waiting for the product; nothing removed.
TEST_P(silent_refusal_test, ends_at_once_with_its_code)
{
    const refusal_case& c = GetParam();
    install();
    std::unique_ptr<ks::single_instance_mutex> held;
    std::unique_ptr<ks::instance_counter> product_running;
    std::unique_ptr<uninstaller_process> first;
    HWND first_dialog = nullptr;
    switch (c.why) {
    case refusal::lock_held:
        held = std::make_unique<ks::single_instance_mutex>();
        held->create(L"Tavrel6.{5ead623c-dfcd-474d-8e3c-e6978cac039e}", true, true);
        ASSERT_TRUE(held->owned());
        break;
    case refusal::second_copy:
        first = std::make_unique<uninstaller_process>(product().uninstaller_path());
        first_dialog = first->wait_for_dialog();
        ASSERT_NE(first_dialog, nullptr);
        break;
    case refusal::product_running:
        product_running = std::make_unique<ks::instance_counter>(counter_name);
        ASSERT_EQ(product_running->held(), 1);
        break;
    }
    uninstaller_process run = uninstaller_process::command_line(quiet_command());
    EXPECT_FALSE(run.showed_a_window(20000));
    EXPECT_EQ(run.wait_for_exit(20000), c.exit_code);
    const record_lines lines = run_record();
    ASSERT_EQ(lines.lines.size(), 2u);
    EXPECT_EQ(lines.lines[0].get<std::string>("startup"), c.startup);
    EXPECT_EQ(lines.lines[1].get<int>("exit_code"), static_cast<int>(c.exit_code));
    if (first) {
        post_command(first_dialog, IDCANCEL);
        EXPECT_EQ(first->wait_for_exit(), 0u);
    }
    held.reset();
    product_running.reset();
    expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    uninstaller, silent_refusal_test,
    ::testing::Values(refusal_case{"lock_held", refusal::lock_held, 1618, "lock_busy"},
                      refusal_case{"second_copy", refusal::second_copy, 1618, "lock_busy"},
                      refusal_case{"product_running", refusal::product_running, 170, "product_running"}),
    [](const ::testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

// An option the program does not know: 1639 and nothing else done; a box lists the options unless /S.
TEST_F(silent_test, invalid_option)
{
    install();
    {
        uninstaller_process run = uninstaller_process::command_line(quiet_command(L" /VERYSILENT"));
        EXPECT_FALSE(run.showed_a_window(20000));
        EXPECT_EQ(run.wait_for_exit(), 1639u);
    }
    {
        uninstaller_process run(product().uninstaller_path(), nullptr, L" /KeepPrivate /Quiet");
        const HWND box = run.wait_for_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(text_of(box), L"Uninstall 2.04a");
        const std::wstring text = text_of(::GetDlgItem(box, 0xFFFF));
        EXPECT_EQ(text.rfind(L"The command line is not valid: \"/Quiet\" is not an option of this program.", 0), 0u);
        EXPECT_NE(text.find(L"/Log=<file>"), std::wstring::npos);
        post_command(box, IDOK);
        EXPECT_EQ(run.wait_for_exit(), 1639u);
    }
    EXPECT_FALSE(path_exists(record_path_));
    expect_untouched();
}

// A listed file held open without delete sharing: left with the sharing violation, exit code 1603;
// the rest is removed.
TEST_F(silent_test, locked_listed_file)
{
    install();
    const std::wstring locked = product().install_folder + L"\\readme.txt";
    const ks::unique_file open_file(
        ::CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open_file);
    uninstaller_process run = uninstaller_process::command_line(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 1603u);
    EXPECT_TRUE(path_exists(locked));
    for (const std::wstring& file : product().removed_files) {
        if (file != locked) {
            EXPECT_FALSE(path_exists(file));
        }
    }
    EXPECT_FALSE(product().uninstall_key_exists());
    const record_lines lines = run_record();
    EXPECT_EQ(lines.unparsed, 0u);
    bool named = false;
    for (const ptree& line : lines.lines) {
        if (line.get<std::string>("record") == "entry" && line.get<std::string>("path", "") == narrow_utf8(locked)) {
            named = true;
            EXPECT_EQ(line.get<std::string>("action"), "delete");
            EXPECT_EQ(line.get<std::string>("result"), "left");
            EXPECT_EQ(line.get<int>("error"), ERROR_SHARING_VIOLATION);
        }
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 1603);
    EXPECT_EQ(lines.lines.back().get<int>("entries_left"), 1);
    EXPECT_TRUE(wait_until([&] { return !path_exists(product().uninstaller_path()); }, 30000));
}

// No uninstall log: 1605; the product is still unregistered and the uninstaller still removed.
TEST_F(silent_test, no_uninstall_log)
{
    install(sample_product::log_encoding::none);
    uninstaller_process run = uninstaller_process::command_line(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 1605u);
    EXPECT_NE(record().find(L" /unregister /Background\n"), std::wstring::npos);
    const record_lines lines = run_record();
    EXPECT_EQ(lines.lines.front().get<bool>("uninstall_log.found"), false);
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 1605);
    EXPECT_TRUE(wait_until([&] { return !path_exists(product().uninstaller_path()); }, 30000));
    EXPECT_TRUE(product().uninstall_key_exists());
}

// A record that cannot be created does not stop the run, nor change its exit code.
TEST_F(silent_test, record_that_cannot_be_created)
{
    install();
    const std::wstring command = product().uninstall_value(L"QuietUninstallString") + L" \"/Log=" + root_.path() +
                                 L"\\no such folder\\r.jsonl\"";
    uninstaller_process run = uninstaller_process::command_line(command);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_FALSE(path_exists(product().install_folder + L"\\readme.txt"));
}

// A user whose Windows speaks French, started from the Unix side with that locale: the silent run
// shows nothing, chooses French and removes the same. The stand-in product holds the uninstaller in
// its unregistration until the test has found the uninstaller's process.
TEST_F(silent_test, french_user)
{
    install(sample_product::log_encoding::ansi);
    const std::wstring go = L"ks-e2e-silent-go-" + std::to_wstring(::GetCurrentProcessId());
    const scoped_environment wait_variable(ks::test::stand_in_wait_variable, go);
    const unique_handle started(::CreateEventW(nullptr, TRUE, FALSE, (go + ks::test::stand_in_started_suffix).c_str()));
    const unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, go.c_str()));
    uninstaller_process run(product().uninstaller_path(), L"fr_FR.UTF-8", L" /S \"/Log=" + record_path_ + L"\"");
    ASSERT_EQ(::WaitForSingleObject(started.get(), bound(20000)), DWORD{WAIT_OBJECT_0});
    ASSERT_TRUE(run.attach_by_path(product().uninstaller_path(), 10000));
    EXPECT_FALSE(run.showed_a_window(500));
    ::SetEvent(release.get());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const record_lines lines = run_record();
    ASSERT_FALSE(lines.lines.empty());
    EXPECT_EQ(lines.lines.front().get<int>("language.number"), 0);
    EXPECT_EQ(lines.lines.front().get<std::string>("language.locale"), "fr-FR");
    EXPECT_EQ(lines.lines.front().get<std::string>("uninstall_log.encoding"), "ansi");
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 0);
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file));
    }
    EXPECT_FALSE(product().uninstall_key_exists());
}

} // namespace
