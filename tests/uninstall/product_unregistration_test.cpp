#include "uninstall/product_unregistration.h"

#include "platform/path_identity.h"
#include "platform/shell_functions.h"
#include "platform/single_instance_mutex.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "support/scoped_environment.h"
#include "support/stand_in_product.h"
#include "support/temp_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace {

using ks::single_instance_mutex;
using ks::test::path_exists;
using ks::test::scoped_environment;
using ks::test::temp_folder;
using namespace ks::test;

constexpr UINT notify_message = WM_APP + 10;

std::string utf8(const std::wstring& text)
{
    return ks::narrow(text, CP_UTF8);
}

// Counts the shell's notifications of changed associations sent to this process.
class association_listener {
public:
    // The window is message-only, so nothing appears on screen. The window class stays registered
    // after the first listener; a later RegisterClassW in the same process fails, which does no
    // harm because CreateWindowW finds the class by its name.
    association_listener()
    {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &association_listener::procedure;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"ks_association_listener";
        ::RegisterClassW(&window_class);
        window_ = ::CreateWindowW(window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  window_class.hInstance, nullptr);
        // A null item with the recursive flag covers the whole shell namespace; the event mask
        // then narrows it to association changes.
        SHChangeNotifyEntry everything{nullptr, TRUE};
        registration_ = ::SHChangeNotifyRegister(window_, SHCNRF_ShellLevel | SHCNRF_InterruptLevel, SHCNE_ASSOCCHANGED,
                                                 notify_message, 1, &everything);
    }
    ~association_listener()
    {
        // Zero means that the registration failed and there is nothing to undo. Otherwise it ends
        // before the window it sends messages to is destroyed.
        if (registration_ != 0) {
            ::SHChangeNotifyDeregister(registration_);
        }
        ::DestroyWindow(window_);
    }
    bool listening() const { return window_ != nullptr && registration_ != 0; }

    // Delivers what is queued for a while, then tells how many notifications came.
    int count_after(DWORD milliseconds)
    {
        // Queued messages reach the procedure only when the thread that made the window pumps
        // them, so the counting has to happen here. The unsigned difference stays right when the
        // tick count wraps: a start of 0xFFFFFFF0 and a present value of 0x10 give 32 ms.
        const DWORD start = ::GetTickCount();
        do {
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::DispatchMessageW(&message);
            }
            ::Sleep(10);
        } while (::GetTickCount() - start < milliseconds);
        return received;
    }

    // Static because a window procedure has no object to write to. It carries over from one
    // listener to the next, so the tests set it to 0 before each run they count.
    static int received;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == notify_message) {
            ++received;
            return 0;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }

    HWND window_ = nullptr;
    ULONG registration_ = 0;
};

int association_listener::received = 0;

class unregistration_test : public ::testing::Test {
protected:
    unregistration_test()
    {
        // A folder with a space in its name: the quotes around the path matter.
        ks::test::make_folders(folder / L"Tavrel 6");
        const std::wstring built = ks::test::test_program_folder() + L"\\" + stand_in_program_name;
        if (!::CopyFileW(built.c_str(), product.c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy " << utf8(built);
        }
        // A mutex is owned by a thread, so the test body has to run on the thread that took the
        // lock here, as it does under the test framework.
        EXPECT_TRUE(lock.try_acquire());
    }

    // The stand-in's record as name -> value; empty when it did not run.
    std::map<std::wstring, std::wstring> record() const
    {
        const std::string bytes = ks::test::read_file(record_path);
        // The bytes are taken as UTF-16 units; an odd last byte is dropped by the division, so 11
        // bytes give 5 characters.
        const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        std::map<std::wstring, std::wstring> values;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find(L'\n', at);
            // The last line needs no line break: the end of the text closes it, and the next
            // position then lies past the size and ends the loop.
            if (end == std::wstring::npos) {
                end = text.size();
            }
            const std::wstring line = text.substr(at, end - at);
            // Only the first equals sign divides a line, so a value may contain more of them. A
            // line without one is skipped, and a repeated name keeps its last value.
            const std::size_t equals = line.find(L'=');
            if (equals != std::wstring::npos) {
                values[line.substr(0, equals)] = line.substr(equals + 1);
            }
            at = end + 1;
        }
        return values;
    }

    // Whether another thread of this process can take the lock now (it cannot while this thread owns it).
    bool free_for_another_thread() const
    {
        // The wait has to run on a second thread, because a mutex lets its owner in again and a
        // wait here would succeed even while the lock is held. An abandoned mutex also passes to
        // the waiter, so both results count as taken, and the lock is given back at once. The
        // result is read after the join, when the other thread can no longer write it.
        bool taken = false;
        std::thread other([&] {
            const DWORD wait = ::WaitForSingleObject(lock.handle(), 0);
            taken = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
            if (taken) {
                ::ReleaseMutex(lock.handle());
            }
        });
        other.join();
        return taken;
    }

    // The order of the members matters: the paths are built from folder, and lock from lock_name.
    // Destruction runs backwards, so the environment is put back first and the folder is the last
    // to go.
    temp_folder folder;
    const std::wstring product = folder / L"Tavrel 6\\tavrel.exe";
    const std::wstring record_path = folder / L"record.txt";
    // The process id keeps test processes that run side by side from contending for one lock.
    const std::wstring lock_name = L"ks-test-application-lock-" + std::to_wstring(::GetCurrentProcessId());
    single_instance_mutex lock{lock_name};
    // The stand-in's settings, put back as they were when the test ends.
    const scoped_environment record_variable{stand_in_record_variable, record_path};
    // A test that needs one of these settings makes its own scope for it, which ends before the
    // fixture's does.
    const scoped_environment exit_code_variable{stand_in_exit_code_variable, std::nullopt};
    const scoped_environment lock_variable{stand_in_lock_variable, std::nullopt};
    const scoped_environment lock_mode_variable{stand_in_lock_mode_variable, std::nullopt};
};

// What the process start was asked for; the process is then started for real.
struct start_request {
    // The defaults differ from what the test expects, so a value that recording_start did not
    // write cannot pass for a correct one.
    int calls = 0;
    bool application_given = true;
    std::wstring command_line;
    bool security_given = true;
    BOOL inherit_handles = TRUE;
    DWORD flags = 0;
    bool environment_given = true;
    std::wstring current_folder;
    STARTUPINFOW startup{};
};
// A plain function pointer carries no state, so recording_start leaves what it saw here, and the
// test resets it before each run.
start_request last_request;

BOOL WINAPI recording_start(LPCWSTR application, LPWSTR command_line, LPSECURITY_ATTRIBUTES process,
                            LPSECURITY_ATTRIBUTES thread, BOOL inherit_handles, DWORD flags, LPVOID environment,
                            LPCWSTR current_folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started)
{
    ++last_request.calls;
    last_request.application_given = application != nullptr;
    // Copied before the real start, because CreateProcessW may write into the command line buffer
    // it is given.
    last_request.command_line = command_line;
    last_request.security_given = process != nullptr || thread != nullptr;
    last_request.inherit_handles = inherit_handles;
    last_request.flags = flags;
    last_request.environment_given = environment != nullptr;
    // A null folder is recorded as empty, since a string cannot be built from a null pointer.
    last_request.current_folder = current_folder != nullptr ? current_folder : L"";
    last_request.startup = *startup;
    return ::CreateProcessW(application, command_line, process, thread, inherit_handles, flags, environment,
                            current_folder, startup, started);
}

TEST_F(unregistration_test, command_lines_and_start_parameters)
{
    // The product starts in its own folder, whatever this process's current folder is.
    const std::wstring own_folder = product.substr(0, product.find_last_of(L'\\'));
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    // If the two folders were the same, a start that passed no folder would look right as well, so
    // the test would prove nothing.
    ASSERT_NE(ks::normalised_path(current), ks::normalised_path(own_folder));
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keeping private parameters" : "removing everything");
        ::DeleteFileW(record_path.c_str());
        // The request and the record are both cleared, so the second round cannot pass on what the
        // first one left.
        last_request = start_request{};
        ks::details::unregister_product(lock, product, keep, INFINITE, &recording_start,
                                        &ks::shell_notify_associations_changed);

        const std::wstring expected =
            L"\"" + product + (keep ? L"\" /UnregFileType /Background" : L"\" /unregister /Background");
        EXPECT_EQ(ks::unregistration_command_line(product, keep), expected);
        ASSERT_EQ(last_request.calls, 1);
        // Without an application name the system takes the program from the command line.
        // Unquoted, a path ending in \Tavrel 6\tavrel.exe would first be tried as \Tavrel.exe, cut
        // at the space.
        EXPECT_FALSE(last_request.application_given);
        EXPECT_EQ(last_request.command_line, expected);
        EXPECT_FALSE(last_request.security_given);
        EXPECT_EQ(last_request.inherit_handles, FALSE);
        EXPECT_EQ(last_request.flags, DWORD{HIGH_PRIORITY_CLASS});
        EXPECT_FALSE(last_request.environment_given);
        EXPECT_EQ(last_request.current_folder, own_folder);
        STARTUPINFOW wanted{};
        wanted.cb = sizeof wanted;
        wanted.dwFlags = STARTF_USESHOWWINDOW;
        wanted.wShowWindow = SW_SHOWNOACTIVATE;
        // Comparing the whole structure also catches a title, a desktop or a standard handle that
        // was set without being wanted.
        EXPECT_EQ(std::memcmp(&last_request.startup, &wanted, sizeof wanted), 0);

        // What the product's executable itself saw.
        auto values = record();
        EXPECT_EQ(values[L"command"], expected);
        // Only this one bit is checked, so other flags that the started process sees do not
        // matter.
        EXPECT_EQ(std::stoul(values[L"show_flags"]) & STARTF_USESHOWWINDOW, DWORD{STARTF_USESHOWWINDOW});
        EXPECT_EQ(values[L"show_window"], std::to_wstring(SW_SHOWNOACTIVATE));
        EXPECT_EQ(ks::normalised_path(values[L"folder"]), ks::normalised_path(own_folder));
        EXPECT_EQ(values[L"lock"], L"none");
        EXPECT_TRUE(lock.owned());
    }
}

TEST(product_folder, the_folder_of_the_executable_with_a_drive_kept_whole)
{
    EXPECT_EQ(ks::product_folder(L"C:\\P\\App\\tavrel.exe"), L"C:\\P\\App");
    // A drive root keeps its separator, because C: alone means the current folder of that drive.
    EXPECT_EQ(ks::product_folder(L"C:\\tavrel.exe"), L"C:\\");
    EXPECT_EQ(ks::product_folder(L"\\\\server\\share\\tavrel.exe"), L"\\\\server\\share");
}

TEST_F(unregistration_test, the_real_start)
{
    // This form takes neither a bound nor functions, so the defaults are used and nothing stands
    // between the call and the system.
    ks::unregister_product(lock, product, true);
    EXPECT_EQ(record()[L"command"], L"\"" + product + L"\" /UnregFileType /Background");
    EXPECT_TRUE(lock.owned());
}

TEST_F(unregistration_test, exit_code_minus_10_tells_the_shell)
{
    association_listener listener;
    ASSERT_TRUE(listener.listening());
    struct row {
        const wchar_t* exit_code;
        int notifications;
    };
    // Only exactly -10 may notify. The neighbours -9 and -11 catch a comparison by range, and 10
    // catches a lost sign; as an unsigned 32-bit exit code -10 is 0xFFFFFFF6.
    const row rows[] = {{L"-10", 1}, {L"0", 0}, {L"10", 0}, {L"-9", 0}, {L"-11", 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(utf8(r.exit_code));
        const scoped_environment exit_code(stand_in_exit_code_variable, r.exit_code);
        ::DeleteFileW(record_path.c_str());
        association_listener::received = 0;
        ks::unregister_product(lock, product, false);
        // A record shows that the product did run, so a count of 0 is not merely the result of a
        // failed start.
        EXPECT_FALSE(record().empty());
        // The pump runs for the full 200 ms even after a first notification, so a second, unwanted
        // one would be counted too.
        EXPECT_EQ(listener.count_after(200), r.notifications);
        EXPECT_TRUE(lock.owned());
    }
}

// What the shell's notification was asked for; the shell is then told for real.
struct notify_request {
    int calls = 0;
    UINT flush = 0;
};
notify_request last_notify;

void recording_notify(UINT flush)
{
    ++last_notify.calls;
    last_notify.flush = flush;
    ks::shell_notify_associations_changed(flush);
}

// A bounded wait (a silent run's) does not wait for the shell's listeners, one of which may hang; an
// unbounded one (the dialog's) returns once every listener has the news, as before.
TEST_F(unregistration_test, association_change_waits_for_listeners_only_without_a_bound)
{
    association_listener listener;
    ASSERT_TRUE(listener.listening());
    const scoped_environment exit_code(stand_in_exit_code_variable, L"-10");
    struct row {
        DWORD bound_ms;
        UINT flush;
    };
    for (const row& r : {row{INFINITE, SHCNF_FLUSH}, row{60000, SHCNF_FLUSHNOWAIT}}) {
        SCOPED_TRACE(r.bound_ms);
        association_listener::received = 0;
        last_notify = notify_request{};
        const ks::unregistration_outcome outcome =
            ks::details::unregister_product(lock, product, false, r.bound_ms, &::CreateProcessW, &recording_notify);
        EXPECT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.exit_code, ks::associations_changed_exit_code);
        EXPECT_EQ(last_notify.calls, 1);
        EXPECT_EQ(last_notify.flush, r.flush);
        // Both ways still reach the listener. Without the flush the news may come after the call
        // has returned, which the 200 ms of pumping allow for.
        EXPECT_EQ(listener.count_after(200), 1);
        EXPECT_TRUE(lock.owned());
    }
}

// A product's executable still running when the bound runs out is left running, and the lock with it;
// the outcome says so, and nothing is read of an exit code.
TEST_F(unregistration_test, product_that_outlasts_the_bound_is_left_running)
{
    const std::wstring go = L"ks-test-unregistration-go-" + std::to_wstring(::GetCurrentProcessId());
    // The stand-in waits up to 30 s for its release, far beyond the bound.
    const scoped_environment wait_variable(stand_in_wait_variable, go);
    // Both events exist under their names before the product starts. Being manual-reset they stay
    // signalled once set, so it does not matter whether the wait or the signal comes first.
    const ks::unique_handle started(::CreateEventW(nullptr, TRUE, FALSE, (go + stand_in_started_suffix).c_str()));
    const ks::unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, go.c_str()));
    ASSERT_TRUE(started);
    ASSERT_TRUE(release);
    const auto let_go = ks::make_scope_exit([&] { ::SetEvent(release.get()); });

    const ks::unregistration_outcome outcome = ks::unregister_product(lock, product, false, 1000);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.timed_out);
    EXPECT_EQ(outcome.bound_ms, DWORD{1000});
    // The exit code of a process that still runs would read as 259 (STILL_ACTIVE), so a 0 shows
    // that it was not taken over.
    EXPECT_EQ(outcome.exit_code, DWORD{0});
    EXPECT_FALSE(lock.owned());
    EXPECT_TRUE(free_for_another_thread());

    // The product, however slow its start, reaches its wait and is still in it.
    ASSERT_EQ(::WaitForSingleObject(started.get(), 30000), DWORD{WAIT_OBJECT_0});
    const DWORD process_id = static_cast<DWORD>(std::stoul(record()[L"process_id"]));
    const ks::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, process_id));
    ASSERT_TRUE(process) << ::GetLastError();
    // A wait of 0 ms that times out means that the process is still alive; after the release the
    // same wait has to succeed.
    EXPECT_EQ(::WaitForSingleObject(process.get(), 0), DWORD{WAIT_TIMEOUT});
    ::SetEvent(release.get());
    EXPECT_EQ(::WaitForSingleObject(process.get(), 30000), DWORD{WAIT_OBJECT_0});
    EXPECT_TRUE(lock.try_acquire());
}

TEST_F(unregistration_test, nothing_to_start)
{
    association_listener listener;
    // An empty path, a missing file and a folder: none of them can be started, so the lock must
    // stay with this thread and the shell must hear nothing.
    for (const std::wstring& path : {std::wstring(), folder / L"Tavrel 6\\missing.exe", folder.path()}) {
        SCOPED_TRACE(utf8(path));
        association_listener::received = 0;
        ks::unregister_product(lock, path, false);
        EXPECT_FALSE(path_exists(record_path));
        EXPECT_TRUE(lock.owned());
        // owned() is the object's own answer; the second thread puts the question to the mutex
        // itself.
        EXPECT_FALSE(free_for_another_thread());
        EXPECT_EQ(listener.count_after(50), 0);
    }
}

// The stand-in takes the lock and ends holding it: the lock is abandoned, and an abandoned lock is
// taken back.
TEST_F(unregistration_test, lock_is_free_while_the_product_runs)
{
    const scoped_environment lock_given(stand_in_lock_variable, lock_name);
    const scoped_environment mode(stand_in_lock_mode_variable, L"exit");
    ks::unregister_product(lock, product, true);
    EXPECT_EQ(record()[L"lock"], L"taken");
    EXPECT_TRUE(lock.owned());
    EXPECT_FALSE(free_for_another_thread());
}

// Another process that took the lock while the product ran keeps it: taking it back fails, and the
// uninstall goes on without it.
TEST_F(unregistration_test, lock_taken_meanwhile_by_another_process)
{
    const ks::unique_handle release(
        ::CreateEventW(nullptr, TRUE, FALSE, (lock_name + stand_in_release_suffix).c_str()));
    ASSERT_TRUE(release);
    const auto let_go = ks::make_scope_exit([&] { ::SetEvent(release.get()); });
    const scoped_environment lock_given(stand_in_lock_variable, lock_name);
    const scoped_environment mode(stand_in_lock_mode_variable, L"hold");
    ks::unregister_product(lock, product, false);
    EXPECT_EQ(record()[L"lock"], L"taken");
    EXPECT_FALSE(lock.owned());

    ::SetEvent(release.get());
    // WAIT_OBJECT_0 and not WAIT_ABANDONED shows that the other process released the lock instead
    // of ending with it. This wait goes round the lock object, so the test has to release the
    // mutex by itself.
    const DWORD wait = ::WaitForSingleObject(lock.handle(), 10000);
    EXPECT_EQ(wait, DWORD{WAIT_OBJECT_0});
    if (wait == WAIT_OBJECT_0) {
        ::ReleaseMutex(lock.handle());
    }
}

} // namespace
