// The real uninstaller driven as a user would: a sample product installed into a fresh folder and the
// registry, Uninstall.exe started from it, its windows found, read and answered with posted clicks and
// keys, then the files, the registry, the stand-in product's record, the temporary folder, the shared
// objects and the exit code checked. Every wait is bounded; only processes started here are ended.
//
// KS_E2E_UNINSTALLER names another uninstaller to drive (the 32-bit build), and KS_E2E_REGISTRY_VIEW=32
// makes the sample installer write the 32-bit registry view.

#include "kit/product_kit.h"
#include "platform/instance_counter.h"
#include "platform/path_identity.h"
#include "platform/single_instance_mutex.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "product/resource_ids.h"
#include "uninstall/product_unregistration.h"
#include "support/bounded_wait.h"
#include "support/helper_files.h"
#include "support/machine_registry.h"
#include "support/path_link.h"
#include "support/run_record_lines.h"
#include "support/sample_installation.h"
#include "support/scoped_environment.h"
#include "support/stand_in_product.h"
#include "support/temp_folder.h"
#include "support/uninstaller_objects.h"
#include "support/uninstaller_run.h"
#include "support/window_input.h"
#include "support/window_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ks::test;
using ks::unique_handle;

const std::wstring english_title = L"Uninstaller \u2013 Brenlo 6.04f";

std::wstring build_folder()
{
    return test_program_folder() + L"\\..\\..";
}

std::wstring uninstaller_under_test()
{
    const std::wstring given = environment_variable(L"KS_E2E_UNINSTALLER");
    return given.empty() ? build_folder() + L"\\Uninstall.exe" : given;
}

REGSAM registry_view()
{
    return environment_variable(L"KS_E2E_REGISTRY_VIEW") == L"32" ? KEY_WOW64_32KEY : 0;
}

// The uninstaller started as Windows starts it from the list of installed programs, with arguments,
// or as a user of a Unix locale.
uninstaller_run start_uninstaller(const std::wstring& path, const wchar_t* unix_locale = nullptr,
                                  const std::wstring& arguments = {})
{
    uninstaller_run run(path, arguments, unix_locale);
    EXPECT_EQ(run.start_error(), 0u) << "cannot start the uninstaller";
    return run;
}

// A command line as a package manager starts it.
uninstaller_run start_command(const std::wstring& command)
{
    uninstaller_run run = uninstaller_run::command_line(command);
    EXPECT_EQ(run.start_error(), 0u) << "cannot start the uninstaller";
    return run;
}

// The uninstall dialog; a failure names what the process shows instead.
HWND dialog_of(const uninstaller_run& run, const std::wstring& title = english_title)
{
    const HWND found = run.wait_for_dialog(title);
    if (found == nullptr) {
        ADD_FAILURE() << "instead: " << ks::narrow(run.shown_titles(), CP_UTF8);
    }
    return found;
}

// Ticks "Keep private Parameters." with a posted click; true once the box reads checked.
bool tick_keep_private(HWND dialog)
{
    post_click(::GetDlgItem(dialog, ks::keep_private_parameters_check));
    return wait_until(
        [&] { return check_state(::GetDlgItem(dialog, ks::keep_private_parameters_check), 2000) == BST_CHECKED; }, 5000,
        50);
}

// The stand-in product's record: UTF-16 lines "name=value"; empty when it never ran.
std::wstring read_stand_in_record(const std::wstring& path)
{
    const std::string bytes = path_exists(path) ? read_file(path) : std::string();
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

RECT rect_of(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}

// A test's world: its own folders, its own temporary folder (where the helper is unpacked), the
// stand-in's record, and the sample product.
// The stand-in product made to wait in its unregistration: it sets started once it runs there and waits
// for release, events named after the prefix and this process.
struct product_waiting_in_unregistration {
    explicit product_waiting_in_unregistration(const std::wstring& prefix)
        : go(prefix + std::to_wstring(::GetCurrentProcessId()))
    {
    }

    const std::wstring go;
    const scoped_environment wait_variable{stand_in_wait_variable, go};
    const unique_handle started{::CreateEventW(nullptr, TRUE, FALSE, (go + stand_in_started_suffix).c_str())};
    const unique_handle release{::CreateEventW(nullptr, TRUE, FALSE, go.c_str())};
};

class uninstaller_test : public ::testing::Test {
protected:
    void install(sample_log log = sample_log::utf16, std::optional<DWORD> stored_language = std::nullopt,
                 const std::wstring& product_executable = {})
    {
        sample_options how;
        how.root = root_ / L"install";
        how.uninstaller = uninstaller_program_;
        how.product_executable = product_executable.empty()
                                     ? build_folder() + L"\\tests\\uninstall\\" + stand_in_program_name
                                     : product_executable;
        how.registry_view = registry_view();
        how.log = log;
        how.stored_language = stored_language;
        product_ = std::make_unique<sample_installation>(how);
        product_->install();
    }

    sample_installation& product() { return *product_; }
    std::wstring record() const { return read_stand_in_record(record_path_); }
    // The helpers unpacked during this test: in its temporary folder, or in the Windows folder's Temp, where
    // an elevated uninstaller writes them (under Wine every process is elevated).
    std::vector<std::wstring> unpacked_helpers() const
    {
        std::vector<std::wstring> paths = helpers_in(tmp_);
        for (const std::wstring& path : helpers_in(windows_temp_)) {
            if (windows_helpers_before_.count(path) == 0) {
                paths.push_back(path);
            }
        }
        return paths;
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
    void confirm(const uninstaller_run& run, HWND dialog)
    {
        post_command(dialog, IDOK);
        const HWND box = run.wait_for_box();
        ASSERT_NE(box, nullptr);
        post_command(box, IDYES);
    }

    // Presses Uninstall, answers Yes, and waits for the next box (the one about held files); null when
    // none came.
    HWND box_after_confirming(const uninstaller_run& run, HWND dialog)
    {
        post_command(dialog, IDOK);
        const HWND confirmation = run.wait_for_box();
        if (confirmation == nullptr) {
            return nullptr;
        }
        post_command(confirmation, IDYES);
        return run.wait_for_box({confirmation}, 60000);
    }

    // The user starts the uninstaller from the installed programs, presses Uninstall and answers Yes.
    uninstaller_run uninstall_confirmed(const std::wstring& arguments = {}, bool tick_keep = false)
    {
        uninstaller_run run = start_uninstaller(product().uninstaller_path(), nullptr, arguments);
        const HWND dialog = dialog_of(run);
        if (dialog != nullptr && (!tick_keep || tick_keep_private(dialog))) {
            confirm(run, dialog);
        } else {
            ADD_FAILURE() << "the uninstall was not confirmed";
        }
        return run;
    }

    // The start-up refuses with a message box of that text (and title, when given); answered with the
    // button, the run ends with 0 and nothing is removed.
    void expect_refused_by_box(const uninstaller_run& run, const std::wstring& text, int button,
                               const std::wstring& title = {})
    {
        const HWND box = run.wait_for_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box_text(box), text);
        if (!title.empty()) {
            EXPECT_EQ(window_text(box), title);
        }
        post_command(box, button);
        EXPECT_EQ(run.wait_for_exit(), 0u);
        expect_nothing_removed();
    }

    // The stand-in product was asked to unregister with these arguments, as its first record line says.
    void expect_unregistration(const std::wstring& arguments)
    {
        const std::wstring command = L"command=\"" + product().product_path() + L"\" " + arguments + L"\n";
        EXPECT_EQ(record().substr(0, command.size()), command);
    }

    // An uninstall that kept private parameters: the product unregistered its file types only, the
    // private and the kept file stay, every listed file is gone.
    void expect_private_parameters_kept()
    {
        expect_unregistration(L"/UnregFileType /Background");
        EXPECT_TRUE(path_exists(product().private_file));
        EXPECT_TRUE(path_exists(product().kept_file));
        for (const std::wstring& file : product().removed_files) {
            EXPECT_FALSE(path_exists(file));
        }
    }

    // Waits until the condition holds, the bound stretched for an emulated program.
    static bool eventually(const std::function<bool()>& condition, DWORD timeout_ms)
    {
        return wait_until(condition, timeout_ms, 50);
    }

    temp_folder root_;
    std::wstring tmp_ = root_ / L"tmp";
    // The program installed as Uninstall.exe.
    std::wstring uninstaller_program_ = uninstaller_under_test();

private:
    bool made_tmp_ = ::CreateDirectoryW(tmp_.c_str(), nullptr) != FALSE;
    scoped_environment tmp_variable_{L"TMP", tmp_};
    scoped_environment temp_variable_{L"TEMP", tmp_};
    std::wstring windows_temp_ = windows_temp_folder();
    std::vector<std::wstring> windows_helpers_list_ = helpers_in(windows_temp_);
    std::set<std::wstring> windows_helpers_before_{windows_helpers_list_.begin(), windows_helpers_list_.end()};
    std::wstring record_path_ = root_ / L"stand-in.txt";
    scoped_environment record_variable_{stand_in_record_variable, record_path_};
    std::unique_ptr<sample_installation> product_;
};

TEST_F(uninstaller_test, confirm_in_english)
{
    install();
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    const HWND dialog = dialog_of(run);
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(window_text(::GetDlgItem(dialog, ks::status_line)), L"'Brenlo 6.04f' Uninstallation.");
    EXPECT_EQ(window_text(::GetDlgItem(dialog, IDOK)), L"Uninstall");
    EXPECT_EQ(window_text(::GetDlgItem(dialog, IDCANCEL)), L"Cancel");
    EXPECT_EQ(window_text(::GetDlgItem(dialog, ks::keep_private_parameters_check)), L"Keep private Parameters.");
    EXPECT_EQ(window_text(::GetDlgItem(dialog, ks::wait_line)), L"Uninstalling. Please wait...");
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, ks::wait_line)));
    EXPECT_EQ(focus_of(dialog), ::GetDlgItem(dialog, IDCANCEL));
    EXPECT_EQ(default_id(dialog), IDOK);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)) & WS_EX_APPWINDOW, DWORD{WS_EX_APPWINDOW});
    EXPECT_TRUE(lock_held_elsewhere());
    EXPECT_EQ(instance_count(), 1);

    post_command(dialog, IDOK);
    const HWND box = run.wait_for_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(window_text(box), L"Uninstaller");
    EXPECT_EQ(box_text(box), L"Do you confirm Brenlo Uninstallation?");
    EXPECT_NE(::GetDlgItem(box, IDYES), nullptr);
    EXPECT_NE(::GetDlgItem(box, IDNO), nullptr);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), dialog);
    // No is preselected: it has the focus and the default button's look.
    EXPECT_EQ(focus_of(box), ::GetDlgItem(box, IDNO));
    EXPECT_EQ(::GetWindowLongW(::GetDlgItem(box, IDNO), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
    post_command(box, IDYES);

    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    expect_unregistration(L"/unregister /Background");
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file)) << std::string(file.begin(), file.end());
    }
    EXPECT_FALSE(path_exists(product().private_file));
    EXPECT_TRUE(path_exists(product().kept_file));
    EXPECT_FALSE(path_exists(product().install_folder + L"\\data"));
    EXPECT_FALSE(path_exists(product().log_path()));
    EXPECT_FALSE(product().uninstall_key_exists());

    // The helper removes the uninstaller and its folder, then the command interpreter removes the helper.
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
    EXPECT_FALSE(path_exists(product().uninstaller_path()));
    EXPECT_TRUE(path_exists(product().kept_folder));
    EXPECT_TRUE(eventually([&] { return unpacked_helpers().empty(); }, 30000));
    EXPECT_FALSE(lock_held_elsewhere());
    EXPECT_LE(instance_count(), 0);
}

// While the product's executable runs the dialog shows the wait line with its controls disabled, and
// the lock is free for the product to take.
TEST_F(uninstaller_test, while_the_product_unregisters)
{
    install();
    const product_waiting_in_unregistration waiting(L"ks-e2e-go-");
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    const HWND dialog = dialog_of(run);
    ASSERT_NE(dialog, nullptr);
    confirm(run, dialog);
    ASSERT_EQ(::WaitForSingleObject(waiting.started.get(), 20000), DWORD{WAIT_OBJECT_0});
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog, ks::wait_line)));
    for (const int id : {IDOK, IDCANCEL, ks::keep_private_parameters_check}) {
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, id))) << id;
    }
    EXPECT_FALSE(lock_held_elsewhere());
    EXPECT_TRUE(path_exists(product().log_path()));
    ::SetEvent(waiting.release.get());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_NE(record().find(L"released=yes\n"), std::wstring::npos);
    EXPECT_FALSE(path_exists(product().log_path()));
}

// Another program sends the dialog a second Uninstall while the first waits for the product (that wait
// answers sent messages): no second question, and the uninstall runs once, as the run's record shows.
TEST_F(uninstaller_test, second_uninstall_while_the_product_unregisters_is_ignored)
{
    install();
    const product_waiting_in_unregistration waiting(L"ks-e2e-second-go-");
    const std::wstring run_record_path = root_ / L"run record.jsonl";
    uninstaller_run run =
        start_uninstaller(product().uninstaller_path(), nullptr, L" \"/Log=" + run_record_path + L"\"");
    const HWND dialog = dialog_of(run);
    ASSERT_NE(dialog, nullptr);
    confirm(run, dialog);
    ASSERT_EQ(::WaitForSingleObject(waiting.started.get(), 20000), DWORD{WAIT_OBJECT_0});
    // Sent, as a sent message reaches the dialog during that wait (a posted one would wait in the queue
    // until the dialog had ended), but without waiting for the answer.
    ASSERT_TRUE(::SendNotifyMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));
    const HWND second_question = run.wait_for_box({}, 5000);
    EXPECT_EQ(second_question, nullptr);
    if (second_question != nullptr) {
        post_command(second_question, IDYES);
    }
    ::SetEvent(waiting.release.get());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    int unregistrations = 0;
    for (const auto& line : read_run_record(run_record_path).lines) {
        unregistrations += line.get<std::string>("record") == "unregistration" ? 1 : 0;
    }
    EXPECT_EQ(unregistrations, 1);
    EXPECT_FALSE(product().uninstall_key_exists());
}

// A product that sends a message to every top-level window while it unregisters gets its answer.
TEST_F(uninstaller_test, product_broadcasting_while_it_unregisters)
{
    install();
    const scoped_environment broadcast(stand_in_broadcast_variable, L"1");
    uninstaller_run run = uninstall_confirmed();
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_NE(record().find(L"broadcast=done\n"), std::wstring::npos);
    EXPECT_FALSE(product().uninstall_key_exists());
}

enum class declined_by { cancel_button, escape, close_box, no_at_confirmation };

class declined_test : public uninstaller_test, public ::testing::WithParamInterface<declined_by> {};

TEST_P(declined_test, nothing_removed)
{
    install();
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    const HWND dialog = dialog_of(run);
    ASSERT_NE(dialog, nullptr);
    switch (GetParam()) {
    case declined_by::cancel_button:
        post_command(dialog, IDCANCEL);
        break;
    case declined_by::escape:
        post_key(::GetDlgItem(dialog, IDCANCEL), VK_ESCAPE);
        break;
    case declined_by::close_box:
        post_syscommand(dialog, SC_CLOSE);
        break;
    case declined_by::no_at_confirmation: {
        post_command(dialog, IDOK);
        const HWND box = run.wait_for_box();
        ASSERT_NE(box, nullptr);
        post_command(box, IDNO);
        // The dialog stays as it was.
        ASSERT_TRUE(eventually([&] { return !::IsWindow(box); }, 10000));
        ::Sleep(200);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog, IDOK)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, ks::wait_line)));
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
    uninstaller_run run = uninstall_confirmed({}, true);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    expect_private_parameters_kept();
}

struct language_case {
    const char* name;
    const wchar_t* unix_locale; // null: the prefix's own
    std::optional<DWORD> stored_language;
    const wchar_t* title;
    const wchar_t* status;
    const wchar_t* uninstall;
    const wchar_t* cancel;
};

class language_test : public uninstaller_test, public ::testing::WithParamInterface<language_case> {};

TEST_P(language_test, dialog_texts)
{
    const language_case& c = GetParam();
    install(sample_log::ansi, c.stored_language);
    uninstaller_run run = start_uninstaller(product().uninstaller_path(), c.unix_locale);
    const HWND dialog = dialog_of(run, c.title);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(window_text(::GetDlgItem(dialog, ks::status_line)), c.status);
    EXPECT_EQ(window_text(::GetDlgItem(dialog, IDOK)), c.uninstall);
    EXPECT_EQ(window_text(::GetDlgItem(dialog, IDCANCEL)), c.cancel);
    post_command(dialog, IDCANCEL);
    EXPECT_EQ(run.wait_for_exit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    uninstaller, language_test,
    ::testing::Values(language_case{"french_user", L"fr_FR.UTF-8", std::nullopt,
                                    L"D\u00e9sinstalleur \u2013 Tavrel 6.04f",
                                    L"D\u00e9sinstallation de 'Tavrel 6.04f'.", L"D\u00e9sinstaller", L"Annuler"},
                      language_case{"stored_german", nullptr, 2, L"Deinstallierer \u2013 Brenlo 6.04f",
                                    L"'Brenlo 6.04f' Deinstallation.", L"Deinstallieren", L"Abbrechen"},
                      language_case{"stored_over_user", L"fr_FR.UTF-8", 2, L"Deinstallierer \u2013 Brenlo 6.04f",
                                    L"'Brenlo 6.04f' Deinstallation.", L"Deinstallieren", L"Abbrechen"},
                      language_case{"incomplete_danish_in_english", nullptr, 6, L"Uninstaller \u2013 Brenlo 6.04f",
                                    L"'Brenlo 6.04f' Uninstallation.", L"Uninstall", L"Cancel"},
                      language_case{"dutch_user_in_english", L"nl_NL.UTF-8", std::nullopt,
                                    L"Uninstaller \u2013 Brenlo 6.04f", L"'Brenlo 6.04f' Uninstallation.", L"Uninstall",
                                    L"Cancel"}),
    [](const ::testing::TestParamInfo<language_case>& info) { return std::string(info.param.name); });

TEST_F(uninstaller_test, confirm_with_an_8_bit_log)
{
    install(sample_log::ansi);
    uninstaller_run run = uninstall_confirmed();
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file));
    }
    EXPECT_FALSE(path_exists(product().log_path()));
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
}

// A second copy stops at the lock; it had registered as a running instance like the first.
TEST_F(uninstaller_test, second_copy)
{
    install();
    uninstaller_run first = start_uninstaller(product().uninstaller_path());
    const HWND dialog = dialog_of(first);
    ASSERT_NE(dialog, nullptr);
    uninstaller_run second = start_uninstaller(product().uninstaller_path());
    const HWND box = second.wait_for_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(window_text(box), L"Uninstall 2.04a");
    EXPECT_EQ(box_text(box), L"Resource in use.");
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
    auto product_running = std::make_unique<ks::instance_counter>(instance_counter_name);
    ASSERT_EQ(product_running->held(), 1);
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    std::set<HWND> seen;
    for (int i = 0; i < 2; ++i) {
        const HWND box = run.wait_for_box(seen);
        ASSERT_NE(box, nullptr);
        seen.insert(box);
        EXPECT_EQ(window_text(box), english_title);
        EXPECT_EQ(box_text(box), L"You should close 'Brenlo' before continuing Uninstallation.");
        EXPECT_NE(::GetDlgItem(box, IDRETRY), nullptr);
        EXPECT_NE(::GetDlgItem(box, IDCANCEL), nullptr);
        if (i == 1) {
            product_running.reset();
        }
        post_command(box, IDRETRY);
        ASSERT_TRUE(eventually([&] { return !::IsWindow(box); }, 10000));
    }
    const HWND dialog = dialog_of(run);
    ASSERT_NE(dialog, nullptr);
    post_command(dialog, IDCANCEL);
    EXPECT_EQ(run.wait_for_exit(), 0u);
}

TEST_F(uninstaller_test, product_running_cancel)
{
    install();
    const ks::instance_counter product_running(instance_counter_name);
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    expect_refused_by_box(run, L"You should close 'Brenlo' before continuing Uninstallation.", IDCANCEL);
}

// Another program of the family holds the lock (here the test itself).
TEST_F(uninstaller_test, lock_held_by_another_process)
{
    install();
    ks::single_instance_mutex held;
    held.create(L"Tavrel6.{5ead623c-dfcd-474d-8e3c-e6978cac039e}", true, true);
    ASSERT_TRUE(held.owned());
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    expect_refused_by_box(run, L"Resource in use.", IDOK, L"Uninstall 2.04a");
}

TEST_F(uninstaller_test, about_from_the_system_menu)
{
    install();
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    const HWND dialog = dialog_of(run);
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
        post_syscommand(dialog, o.command);
        const HWND about = run.wait_for_window([](HWND w) { return window_text(w) == L"About 'Uninstaller'"; }, 20000);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(::GetWindow(about, GW_OWNER), dialog);
        EXPECT_EQ(window_text(::GetDlgItem(about, ks::about_product_line)), L"Uninstall 2.04a");
        EXPECT_EQ(window_text(::GetDlgItem(about, ks::about_legal_line)), L"\u00a9 2026 Kestrin. All rights reserved.");
        const RECT outer = rect_of(dialog);
        const RECT inner = rect_of(about);
        EXPECT_LE(std::abs((outer.left + outer.right) - (inner.left + inner.right)), 1);
        EXPECT_LE(std::abs((outer.top + outer.bottom) - (inner.top + inner.bottom)), 1);
        if (o.escape) {
            post_key(::GetDlgItem(about, IDOK), VK_ESCAPE);
        } else {
            post_command(about, IDOK);
        }
        EXPECT_TRUE(eventually([&] { return !::IsWindow(about); }, 10000));
    }
    EXPECT_TRUE(::IsWindowEnabled(dialog));
    post_command(dialog, IDCANCEL);
    EXPECT_EQ(run.wait_for_exit(), 0u);
    expect_nothing_removed();
}

// Without any log only the unregistration runs; the helper still removes the uninstaller itself.
TEST_F(uninstaller_test, no_log_anywhere)
{
    install(sample_log::none);
    uninstaller_run run = uninstall_confirmed();
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_NE(record().find(L" /unregister /Background\n"), std::wstring::npos);
    EXPECT_TRUE(eventually([&] { return !path_exists(product().uninstaller_path()); }, 30000));
    for (const std::wstring& file : product().removed_files) {
        EXPECT_TRUE(path_exists(file));
    }
    EXPECT_TRUE(path_exists(product().install_folder));
    EXPECT_TRUE(product().uninstall_key_exists());
    EXPECT_TRUE(eventually([&] { return unpacked_helpers().empty(); }, 30000));
}

// Another program holds a listed file: after the walk a box owned by the dialog, with its title, asks to
// close it and retry. Cancel goes on: under Wine every folder is the user's to change, so nothing is
// marked for the restart, no box says so, and the file and its folder stay.
TEST_F(uninstaller_test, read_only_log_and_a_locked_file)
{
    install();
    ASSERT_TRUE(::SetFileAttributesW(product().log_path().c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring locked = product().install_folder + L"\\readme.txt";
    const ks::unique_file open_file(
        ::CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open_file);
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    const HWND dialog = dialog_of(run);
    ASSERT_NE(dialog, nullptr);
    const HWND held = box_after_confirming(run, dialog);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(window_text(held), english_title);
    EXPECT_EQ(::GetWindow(held, GW_OWNER), dialog);
    EXPECT_NE(::GetDlgItem(held, IDRETRY), nullptr);
    EXPECT_NE(::GetDlgItem(held, IDCANCEL), nullptr);
    EXPECT_NE(box_text(held).find(L"Retry"), std::wstring::npos) << ks::narrow(box_text(held), CP_UTF8);
    // Every other listed file is gone while the box waits; the log and the product's Uninstall entry stay
    // until the end, so that a run ended here could be finished by another.
    for (const std::wstring& file : product().removed_files) {
        if (file != locked) {
            EXPECT_FALSE(path_exists(file));
        }
    }
    EXPECT_TRUE(path_exists(product().log_path()));
    EXPECT_TRUE(product().uninstall_key_exists());
    post_command(held, IDCANCEL);
    EXPECT_EQ(run.wait_for_exit(60000), 0u) << "a box still shown: " << ks::narrow(run.shown_titles(), CP_UTF8);
    EXPECT_FALSE(path_exists(product().log_path())) << "read-only, and deleted all the same";
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_TRUE(path_exists(locked));
    // The folder keeps the locked file, so the helper removes only the uninstaller.
    EXPECT_TRUE(eventually([&] { return !path_exists(product().uninstaller_path()); }, 30000));
    EXPECT_TRUE(path_exists(product().install_folder));
}

// The user closes the program that held the file and answers Retry: the file and its folders go, and the
// run ends as any other.
TEST_F(uninstaller_test, held_file_removed_on_retry_once_its_holder_let_go)
{
    install();
    const std::wstring held_path = product().install_folder + L"\\data\\a.dat";
    ks::unique_file open_file(
        ::CreateFileW(held_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open_file);
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    const HWND dialog = dialog_of(run);
    ASSERT_NE(dialog, nullptr);
    const HWND held = box_after_confirming(run, dialog);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(path_exists(held_path));
    open_file.reset();
    post_command(held, IDRETRY);
    EXPECT_EQ(run.wait_for_exit(60000), 0u) << "a box still shown: " << ks::narrow(run.shown_titles(), CP_UTF8);
    EXPECT_FALSE(path_exists(held_path));
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file));
    }
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
}

// The product's Uninstall key cannot be read: the stored language (German) is not used, the log
// beside the uninstaller is, and the uninstall runs as usual. (Wine still lets the removal delete the
// key whose access list grants nothing.)
// The Uninstall entry cannot be read, so no administrator named the log: the one beside the uninstaller
// is taken only where nobody but the administrators could have put it. Wine keeps no access lists, so
// here it counts as absent: the product is asked to unregister, and nothing the log lists is removed.
TEST_F(uninstaller_test, uninstall_key_unreadable)
{
    install(sample_log::utf16, 2);
    product().deny_access(sample_installation::uninstall_subkey);
    uninstaller_run run = uninstall_confirmed();
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_NE(record().find(L" /unregister /Background\n"), std::wstring::npos);
    for (const std::wstring& file : product().removed_files) {
        EXPECT_TRUE(path_exists(file)) << ks::narrow(file, CP_UTF8);
    }
    EXPECT_TRUE(path_exists(product().log_path()));
    EXPECT_TRUE(eventually([&] { return !path_exists(product().uninstaller_path()); }, 30000));
    EXPECT_TRUE(path_exists(product().install_folder));
}

// The record of the product's executable cannot be read: no unregistration, the removal still runs.
TEST_F(uninstaller_test, maker_key_unreadable)
{
    install();
    product().deny_access(sample_installation::maker_subkey);
    uninstaller_run run = uninstall_confirmed();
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
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    expect_refused_by_box(run, L"You should close 'Brenlo' before continuing Uninstallation.", IDCANCEL);
}

TEST_F(uninstaller_test, kit_application_lock_keeps_the_uninstaller_out)
{
    install();
    ks::kit::application_lock lock(L"Tavrel6");
    ASSERT_TRUE(lock.try_take());
    uninstaller_run run = start_uninstaller(product().uninstaller_path());
    expect_refused_by_box(run, L"Resource in use.", IDOK);
}

// One sample installation per test: the fixture removes it at the end.
class kit_unregistration_test : public uninstaller_test, public ::testing::WithParamInterface<bool> {};

TEST_P(kit_unregistration_test, kit_built_product_answers_the_unregistration)
{
    const bool keep_private = GetParam();
    const std::wstring kit_record = root_ / L"kit-record.txt";
    const scoped_environment record_variable(L"KS_DEMO_RECORD", kit_record);
    install(sample_log::utf16, std::nullopt, build_folder() + L"\\demo\\sample_product.exe");
    uninstaller_run run = uninstall_confirmed({}, keep_private);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const std::string expected =
        "\"" + ks::narrow(product().product_path(), CP_UTF8) +
        (keep_private ? "\" /UnregFileType /Background\r\n" : "\" /unregister /Background\r\n");
    EXPECT_EQ(path_exists(kit_record) ? read_file(kit_record) : std::string(), expected);
    EXPECT_EQ(path_exists(product().private_file), keep_private);
    EXPECT_FALSE(product().uninstall_key_exists());
}

INSTANTIATE_TEST_SUITE_P(uninstaller, kit_unregistration_test, ::testing::Bool());

// Silent runs, started as a package manager starts them: the command line read back from
// QuietUninstallString, with "/Log=<file>" added the way a package manager adds its caller's arguments.

using boost::property_tree::ptree;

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

    run_record_lines run_record() const { return read_run_record(record_path_); }

    // A listed file held open as an editor holds it, without sharing deletion.
    static ks::unique_file hold_without_sharing_deletion(const std::wstring& path)
    {
        return ks::unique_file{
            ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
    }

    // What every run that did not start the uninstall leaves: everything in place, no helper.
    void expect_untouched()
    {
        EXPECT_TRUE(eventually([] { return !lock_held_elsewhere(); }, 10000));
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
    uninstaller_run run = start_command(quiet_command());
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
    expect_unregistration(L"/unregister /Background");

    const run_record_lines lines = run_record();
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
    // Entries come in walk order, from the last to the first; the product's Uninstall entry (11) after every
    // other, and the installation folder, which held the log file, once the log file is gone.
    EXPECT_EQ(entry_order(lines), (std::vector<int>{12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 11, 1}));
    EXPECT_EQ(record_kinds(lines),
              (std::vector<std::string>{"start", "unregistration", "log_file", "hand_off", "end"}));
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
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
    EXPECT_TRUE(eventually([&] { return unpacked_helpers().empty(); }, 30000));
    EXPECT_FALSE(lock_held_elsewhere());
}

// /KeepPrivate: the product is asked to unregister only its file types and private files stay.
TEST_F(silent_test, keep_private)
{
    install();
    uninstaller_run run = start_command(quiet_command(L" /KeepPrivate"));
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    expect_private_parameters_kept();
    const run_record_lines lines = run_record();
    EXPECT_EQ(entry_results(lines).at(10), "kept/0");
    EXPECT_EQ(lines.lines.front().get<bool>("options.keep_private"), true);
}

// The dialog with /KeepPrivate (and no /S) starts with the box ticked; confirmed, private files stay.
TEST_F(silent_test, keep_private_ticks_the_dialog_box)
{
    install();
    uninstaller_run run = start_uninstaller(product().uninstaller_path(), nullptr, L" /KeepPrivate");
    const HWND dialog = dialog_of(run);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(check_state(::GetDlgItem(dialog, ks::keep_private_parameters_check)), DWORD_PTR{BST_CHECKED});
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
    std::unique_ptr<uninstaller_run> first;
    HWND first_dialog = nullptr;
    switch (c.why) {
    case refusal::lock_held:
        held = std::make_unique<ks::single_instance_mutex>();
        held->create(L"Tavrel6.{5ead623c-dfcd-474d-8e3c-e6978cac039e}", true, true);
        ASSERT_TRUE(held->owned());
        break;
    case refusal::second_copy:
        first = std::make_unique<uninstaller_run>(start_uninstaller(product().uninstaller_path()));
        first_dialog = dialog_of(*first);
        ASSERT_NE(first_dialog, nullptr);
        break;
    case refusal::product_running:
        product_running = std::make_unique<ks::instance_counter>(instance_counter_name);
        ASSERT_EQ(product_running->held(), 1);
        break;
    }
    uninstaller_run run = start_command(quiet_command());
    EXPECT_FALSE(run.showed_a_window(20000));
    EXPECT_EQ(run.wait_for_exit(20000), c.exit_code);
    const run_record_lines lines = run_record();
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
        uninstaller_run run = start_command(quiet_command(L" /VERYSILENT"));
        EXPECT_FALSE(run.showed_a_window(20000));
        EXPECT_EQ(run.wait_for_exit(), 1639u);
    }
    {
        uninstaller_run run = start_uninstaller(product().uninstaller_path(), nullptr, L" /KeepPrivate /Quiet");
        const HWND box = run.wait_for_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(window_text(box), L"Uninstall 2.04a");
        const std::wstring text = box_text(box);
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
    const ks::unique_file open_file = hold_without_sharing_deletion(locked);
    ASSERT_TRUE(open_file);
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 1603u);
    EXPECT_TRUE(path_exists(locked));
    for (const std::wstring& file : product().removed_files) {
        if (file != locked) {
            EXPECT_FALSE(path_exists(file));
        }
    }
    EXPECT_FALSE(product().uninstall_key_exists());
    const run_record_lines lines = run_record();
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
    // The holders the system named are in the record (under Wine it names nobody). Wine shows every folder
    // as the user's to change, so nothing is marked for the restart: the file is left, and the code says so.
    std::size_t holders_lines = 0;
    for (const ptree& line : lines.lines) {
        if (line.get<std::string>("record") == "holders") {
            ++holders_lines;
            EXPECT_EQ(line.get_child("holders").size(), 0u);
        }
    }
    EXPECT_EQ(holders_lines, 1u);
    for (const std::wstring& marked : restart_deletions()) {
        EXPECT_NE(ks::narrow(marked, CP_UTF8), narrow_utf8(locked));
    }
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 1603);
    EXPECT_EQ(lines.lines.back().get<int>("entries_left"), 1);
    EXPECT_TRUE(eventually([&] { return !path_exists(product().uninstaller_path()); }, 30000));
}

// The same held file where only administrators can change the installation's folders (the uninstaller
// given that answer, which Wine cannot give): the real program holds it back, marks the place it checked
// for the next restart, then its folders, and says 3010. A file held without sharing deletion cannot be
// renamed first, so its final path is marked. Wine never restarts: the marks are read back.
TEST_F(silent_test, a_held_file_is_marked_for_the_restart_by_the_real_program)
{
    const saved_restart_operations saved;
    uninstaller_program_ = test_program_folder() + L"\\trusting_uninstaller.exe";
    install();
    const std::wstring locked = product().install_folder + L"\\readme.txt";
    const ks::unique_file open_file = hold_without_sharing_deletion(locked);
    ASSERT_TRUE(open_file);
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 3010u);
    const run_record_lines lines = run_record();
    const std::map<int, std::string> results = entry_results(lines);
    EXPECT_EQ(results.at(3), "at_restart/32");
    EXPECT_EQ(results.at(1), "at_restart/145");
    EXPECT_EQ(lines.lines.back().get<int>("entries_left"), 0);
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 3010);
    std::vector<std::wstring> ours;
    for (const std::wstring& marked : restart_deletions()) {
        if (ks::normalised_path_within(ks::normalised_path(marked, false), ks::normalised_path(root_.path(), false))) {
            ours.push_back(ks::normalised_path(marked, false));
        }
    }
    EXPECT_EQ((std::vector<std::wstring>{ks::normalised_path(locked), ks::normalised_path(product().install_folder)}),
              ours);
    EXPECT_TRUE(path_exists(locked));
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_TRUE(eventually([&] { return !path_exists(product().uninstaller_path()); }, 30000));
}

// A script that changes into the installation folder first: the uninstaller leaves that folder at once,
// so it does not keep it from going, and a relative record path keeps the caller's meaning.
TEST_F(silent_test, started_from_the_installation_folder)
{
    install();
    const std::wstring& folder = product().install_folder;
    const std::wstring record_path = folder.substr(0, folder.find_last_of(L'\\')) + L"\\relative record.jsonl";
    const std::wstring relative = L"..\\relative record.jsonl";
    uninstaller_run run = uninstaller_run::command_line(
        product().uninstall_value(L"QuietUninstallString") + L" \"/Log=" + relative + L"\"", folder);
    ASSERT_EQ(run.start_error(), 0u);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const run_record_lines lines = read_run_record(record_path);
    ASSERT_FALSE(lines.lines.empty()) << "no record at " << narrow_utf8(record_path);
    EXPECT_EQ(lines.lines.front().get<std::string>("options.log"), narrow_utf8(record_path));
    // Not empty (the uninstaller still lies in it), but held open by nobody.
    EXPECT_EQ(entry_results(lines).at(1), "left/145");
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 0);
    EXPECT_TRUE(eventually([&] { return !path_exists(folder); }, 30000));
}

// Installers that log every file they copy list the uninstaller too: the run leaves it to the removal
// helper, which deletes it, and says so.
TEST_F(silent_test, a_log_that_lists_the_uninstaller)
{
    install();
    product().entries.insert(product().entries.begin() + 1, {0x100, 1, product().uninstaller_path()});
    write_file(product().log_path(), product().log_bytes(sample_log::utf16));
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const run_record_lines lines = run_record();
    EXPECT_EQ(entry_results(lines).at(2), "by_helper/5");
    EXPECT_EQ(lines.lines.back().get<int>("entries_left"), 0);
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 0);
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file)) << narrow_utf8(file);
    }
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
}

// A plug-in folder deeper than the 259 characters a plain path may have: the real uninstaller removes
// the listed file and its folders through their long form (Wine has no such limit; which form is opened
// is the path tests' to show).
TEST_F(silent_test, a_listed_path_of_300_characters_is_removed)
{
    install();
    std::wstring deep = product().install_folder + L"\\Plug-ins";
    std::vector<std::wstring> folders = {deep};
    while (deep.size() < 280) {
        deep += L"\\a deeply nested package " + std::to_wstring(folders.size());
        folders.push_back(deep);
    }
    make_folders(deep);
    const std::wstring file = deep + L"\\Brenlo import filter of a long name.dll";
    ASSERT_GE(file.size(), 300u);
    write_file(file, "i");
    for (const std::wstring& folder : folders) {
        product().entries.push_back({0x000, 1, folder});
    }
    product().entries.push_back({0x100, 1, file});
    write_file(product().log_path(), product().log_bytes(sample_log::utf16));
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_FALSE(path_exists(file));
    EXPECT_FALSE(path_exists(folders.front()));
    const run_record_lines lines = run_record();
    EXPECT_EQ(entry_results(lines).at(static_cast<int>(product().entries.size())), "removed/0");
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 0);
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
}

// An installation its administrator moved elsewhere and joined back with a link above the installation
// folder: the registry and the log name every place by the link's path.
class moved_installation_test : public silent_test {
protected:
    // Installs with the given program as Uninstall.exe, lists the uninstaller in the log as installers
    // that log every file do, then moves the installation folder away and links it back.
    void install_and_move(const std::wstring& uninstaller)
    {
        uninstaller_program_ = uninstaller;
        install();
        product().entries.insert(product().entries.begin() + 1, {0x100, 1, product().uninstaller_path()});
        write_file(product().log_path(), product().log_bytes(sample_log::utf16));
        make_folders(root_ / L"Moved");
        ASSERT_TRUE(::MoveFileExW(product().install_folder.c_str(), moved_.c_str(), 0)) << ::GetLastError();
        link_ = std::make_unique<path_link>(product().install_folder, moved_);
        ASSERT_TRUE(link_->made());
    }

    // Where a path of the installation now lies.
    std::wstring moved(const std::wstring& path) { return moved_ + path.substr(product().install_folder.size()); }

    const std::wstring moved_ = root_ / L"Moved\\Tavrel 6";
    std::unique_ptr<path_link> link_;
};

// Where only an administrator could have placed the link (the uninstaller given that answer, which Wine
// cannot give), everything goes where it now lies: the listed files and folders, the log, and through
// the removal helper, which is handed their final paths, the uninstaller and its folder. The link itself
// is the administrator's and stays.
TEST_F(moved_installation_test, one_an_administrator_linked_back_is_removed_where_it_lies)
{
    ASSERT_NO_FATAL_FAILURE(install_and_move(test_program_folder() + L"\\trusting_uninstaller.exe"));
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const run_record_lines lines = run_record();
    const std::map<int, std::string> results = entry_results(lines);
    EXPECT_EQ(results.at(2), "by_helper/5") << "the running uninstaller, by its final path";
    EXPECT_EQ(results.at(3), "removed/0") << "the product's executable";
    EXPECT_EQ(lines.lines.back().get<int>("entries_left"), 0);
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 0);
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(moved(file))) << narrow_utf8(file);
    }
    EXPECT_FALSE(path_exists(moved(product().log_path())));
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_TRUE(eventually([&] { return !path_exists(moved_); }, 30000)) << "the helper left the uninstaller";
    EXPECT_TRUE(path_exists(root_ / L"Moved"));
    EXPECT_TRUE(eventually([&] { return unpacked_helpers().empty(); }, 30000));
}

// The shipped program under Wine, where every place reads as the user's: the same link could have been
// placed by a user, so the log's paths are judged as they stand and nothing reached through the link is
// touched, the uninstaller included; the run says so.
TEST_F(moved_installation_test, one_a_user_could_have_linked_keeps_everything)
{
    ASSERT_NO_FATAL_FAILURE(install_and_move(uninstaller_under_test()));
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 1603u);
    const std::map<int, std::string> results = entry_results(run_record());
    EXPECT_EQ(results.at(3), "left/4395");
    for (const std::wstring& file : product().removed_files) {
        EXPECT_TRUE(path_exists(moved(file))) << narrow_utf8(file);
    }
    EXPECT_TRUE(path_exists(moved(product().log_path())));
    EXPECT_TRUE(eventually([&] { return unpacked_helpers().empty(); }, 30000));
    EXPECT_TRUE(path_exists(moved(product().uninstaller_path())));
}

// A run ended from outside during its walk (a deployment tool's time limit, Task Manager, a power cut)
// leaves the log file and the product's Uninstall entry, so that a second run finds what is already gone
// absent, removes the rest and ends with 0. Ended at several points of a walk over many files.
TEST_F(silent_test, a_run_ended_during_its_walk_is_finished_by_a_second_run)
{
    constexpr int bulk_files = 300;
    // The walk goes from the last entry to the first: ended once the file at that place of the bulk is
    // gone (the first the walk takes, the middle, one of the last).
    for (const int ended_after : {bulk_files, bulk_files / 2, 10}) {
        SCOPED_TRACE("ended once bulk file " + std::to_string(ended_after) + " was gone");
        install();
        const std::wstring bulk = product().install_folder + L"\\bulk";
        make_folders(bulk);
        product().entries.push_back({0x000, 1, bulk});
        std::vector<std::wstring> files;
        for (int number = 1; number <= bulk_files; ++number) {
            files.push_back(bulk + L"\\file" + std::to_wstring(number) + L".dat");
            write_file(files.back(), "x");
            product().entries.push_back({0x100, 1, files.back()});
        }
        write_file(product().log_path(), product().log_bytes(sample_log::utf16));
        const std::wstring watched = files[ended_after - 1];
        {
            uninstaller_run first = start_command(quiet_command());
            ASSERT_TRUE(wait_until([&] { return !path_exists(watched); }, 60000, 2));
            ASSERT_FALSE(first.wait_for_exit(0).has_value()) << "the run ended by itself before it could be ended";
            first.end();
        }
        EXPECT_TRUE(path_exists(product().log_path()));
        EXPECT_TRUE(product().uninstall_key_exists());
        EXPECT_TRUE(path_exists(product().uninstaller_path()));
        EXPECT_TRUE(eventually([] { return !lock_held_elsewhere(); }, 10000));
        uninstaller_run second = start_command(quiet_command());
        EXPECT_EQ(second.wait_for_exit(120000), 0u);
        for (const std::wstring& file : product().removed_files) {
            EXPECT_FALSE(path_exists(file)) << narrow_utf8(file);
        }
        EXPECT_FALSE(path_exists(files.front()));
        EXPECT_FALSE(path_exists(bulk));
        EXPECT_FALSE(path_exists(product().log_path()));
        EXPECT_FALSE(product().uninstall_key_exists());
        EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
        EXPECT_TRUE(eventually([&] { return unpacked_helpers().empty(); }, 30000));
    }
}

// No uninstall log: 1605; the product is still unregistered and the uninstaller still removed.
TEST_F(silent_test, no_uninstall_log)
{
    install(sample_log::none);
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 1605u);
    EXPECT_NE(record().find(L" /unregister /Background\n"), std::wstring::npos);
    const run_record_lines lines = run_record();
    EXPECT_EQ(lines.lines.front().get<bool>("uninstall_log.found"), false);
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 1605);
    EXPECT_TRUE(eventually([&] { return !path_exists(product().uninstaller_path()); }, 30000));
    EXPECT_TRUE(product().uninstall_key_exists());
}

// A genuine copy of the uninstaller in a folder of the user's, beside a log of the user's making that lists
// a file of no product, started with /S by an administrator on a machine where the product is not
// registered: the log is nobody's an administrator placed, so it counts as absent and nothing it lists
// is touched.
TEST_F(silent_test, copy_in_a_users_folder_ignores_the_log_beside_it)
{
    const std::wstring downloads = root_ / L"Downloads";
    const std::wstring victim = root_ / L"victim.txt";
    make_folders(downloads);
    write_file(victim, "not the product's");
    copy_file(uninstaller_under_test(), downloads + L"\\Uninstall.exe");
    const std::string users_log = "//Uninstall Log File v1\r\n//Brenlo 6.04f\r\n//Install Brenlo\r\n//Install Path : " +
                                  ks::narrow(downloads, 1252) + "\r\n//Shortcut Path : " + ks::narrow(downloads, 1252) +
                                  "\r\n1:100:1 -- " + ks::narrow(victim, 1252) + "\r\n";
    write_file(downloads + L"\\Uninstall.ulog", users_log);

    uninstaller_run run =
        start_uninstaller(downloads + L"\\Uninstall.exe", nullptr, L"/S \"/Log=" + record_path_ + L"\"");
    EXPECT_EQ(run.wait_for_exit(60000), 1605u);
    EXPECT_TRUE(path_exists(victim));
    EXPECT_EQ(read_file(downloads + L"\\Uninstall.ulog"), users_log);
    const run_record_lines lines = run_record();
    ASSERT_FALSE(lines.lines.empty());
    EXPECT_EQ(lines.lines.front().get<bool>("uninstall_log.found"), false);
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 1605);
    EXPECT_TRUE(eventually([&] { return unpacked_helpers().empty(); }, 30000));
}

// An UninstallString stored quoted, as it should be for a folder whose name holds a blank, still leads to
// the log: the quotes are taken off as Windows takes them off to start it.
TEST_F(silent_test, quoted_uninstall_string_finds_its_log)
{
    install();
    set_text(registry_view(), sample_installation::uninstall_subkey, L"UninstallString",
             L"\"" + product().uninstaller_path() + L"\"");
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_EQ(run_record().lines.front().get<bool>("uninstall_log.found"), true);
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file)) << ks::narrow(file, CP_UTF8);
    }
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
}

// A record that cannot be created does not stop the run, nor change its exit code.
TEST_F(silent_test, record_that_cannot_be_created)
{
    install();
    const std::wstring command = product().uninstall_value(L"QuietUninstallString") + L" \"/Log=" + root_.path() +
                                 L"\\no such folder\\r.jsonl\"";
    uninstaller_run run = start_command(command);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_FALSE(path_exists(product().install_folder + L"\\readme.txt"));
}

// A user whose Windows speaks French, started from the Unix side with that locale: the silent run
// shows nothing, chooses French and removes the same. The stand-in product holds the uninstaller in
// its unregistration, so that the run is watched for a window from its start through its start-up
// (where a refusal would show a box) and while it waits there.
TEST_F(silent_test, french_user)
{
    install(sample_log::ansi);
    const product_waiting_in_unregistration waiting(L"ks-e2e-silent-go-");
    uninstaller_run run =
        start_uninstaller(product().uninstaller_path(), L"fr_FR.UTF-8", L" /S \"/Log=" + record_path_ + L"\"");
    ASSERT_TRUE(run.attach_by_path(product().uninstaller_path(), 20000));
    EXPECT_FALSE(run.showed_a_window(30000, waiting.started.get()));
    ASSERT_EQ(::WaitForSingleObject(waiting.started.get(), 0), DWORD{WAIT_OBJECT_0});
    EXPECT_FALSE(run.showed_a_window(500));
    ::SetEvent(waiting.release.get());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const run_record_lines lines = run_record();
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

// Started the way the list of installed programs starts the stored UninstallString: the value exactly
// as the command line, the path unquoted with its spaces, and the program's path given apart so that
// the line reaches the program unchanged.
uninstaller_run start_as_windows_starts(const std::wstring& program, const std::wstring& command)
{
    uninstaller_run run = uninstaller_run::as_windows_starts(program, command);
    EXPECT_EQ(run.start_error(), 0u) << "cannot start the uninstaller";
    return run;
}

// The stored value names the uninstaller without quotes and without arguments; started from it, the
// dialog comes, and Uninstall and Yes remove everything, the product unregistering in its own folder.
TEST_F(silent_test, uninstall_string_as_windows_starts_it)
{
    install();
    const std::wstring stored = product().uninstall_value(L"UninstallString");
    ASSERT_EQ(stored, product().uninstaller_path());
    ASSERT_NE(stored.find(L' '), std::wstring::npos);
    uninstaller_run run = start_as_windows_starts(stored, stored);
    const HWND dialog = dialog_of(run);
    ASSERT_NE(dialog, nullptr);
    confirm(run, dialog);
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    expect_unregistration(L"/unregister /Background");
    EXPECT_NE(record().find(L"\nfolder=" + product().install_folder + L"\n"), std::wstring::npos)
        << narrow_utf8(record());
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file)) << narrow_utf8(file);
    }
    EXPECT_FALSE(path_exists(product().private_file));
    EXPECT_FALSE(path_exists(product().log_path()));
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
    EXPECT_TRUE(eventually([&] { return unpacked_helpers().empty(); }, 30000));
}

// The same value with /S and a record after it: no window, everything removed, 0; the record shows the
// line the program was given, unquoted.
TEST_F(silent_test, uninstall_string_as_windows_starts_it_with_s)
{
    install();
    const std::wstring line = product().uninstall_value(L"UninstallString") + L" /S \"/Log=" + record_path_ + L"\"";
    uninstaller_run run = start_as_windows_starts(product().uninstaller_path(), line);
    EXPECT_FALSE(run.showed_a_window(60000));
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    const run_record_lines lines = run_record();
    ASSERT_GE(lines.lines.size(), 2u);
    EXPECT_EQ(lines.lines.front().get<std::string>("command_line"), narrow_utf8(line));
    EXPECT_EQ(lines.lines.front().get<bool>("options.silent"), true);
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 0);
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file)) << narrow_utf8(file);
    }
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
}

enum class incomplete { log_file_held, log_file_a_link, product_not_startable, product_path_unreadable };

struct incomplete_case {
    const char* name;
    incomplete why;
    const char* log_file; // the record's result for the uninstall log file
    int log_file_error;
};

class incomplete_uninstall_test : public silent_test, public ::testing::WithParamInterface<incomplete_case> {};

// What the uninstall could not do counts under /S even where every listed file went: the uninstall log
// file held open by another program, or replaced by a link (left where it is, and what the link leads to
// untouched), or a registered product executable that cannot be started, or whose registered path cannot
// be read (the product was never asked to unregister).
TEST_P(incomplete_uninstall_test, ends_with_1603)
{
    const incomplete_case& c = GetParam();
    const std::wstring not_a_program = root_ / L"not a program.exe";
    write_file(not_a_program, "not a program\r\n");
    install(sample_log::utf16, std::nullopt, c.why == incomplete::product_not_startable ? not_a_program : L"");
    ks::unique_file held;
    std::unique_ptr<path_link> link;
    const std::wstring moved_log = root_ / L"elsewhere.ulog";
    std::string log_bytes;
    if (c.why == incomplete::log_file_held) {
        held.reset(::CreateFileW(product().log_path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
        ASSERT_TRUE(held);
    } else if (c.why == incomplete::log_file_a_link) {
        log_bytes = read_file(product().log_path());
        ASSERT_TRUE(::MoveFileW(product().log_path().c_str(), moved_log.c_str()));
        link = std::make_unique<path_link>(product().log_path(), moved_log);
        ASSERT_TRUE(link->made());
    } else if (c.why == incomplete::product_path_unreadable) {
        product().deny_access(sample_installation::maker_subkey);
    }
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 1603u);
    const run_record_lines lines = run_record();
    ASSERT_GE(lines.lines.size(), 2u);
    for (const ptree& line : lines.lines) {
        const std::string kind = line.get<std::string>("record");
        if (kind == "log_file") {
            EXPECT_EQ(line.get<std::string>("result"), c.log_file);
            EXPECT_EQ(line.get<int>("error"), c.log_file_error);
        }
        if (kind == "unregistration") {
            const bool not_started =
                c.why == incomplete::product_not_startable || c.why == incomplete::product_path_unreadable;
            EXPECT_EQ(line.get<bool>("started"), !not_started);
            if (c.why == incomplete::product_path_unreadable) {
                EXPECT_EQ(line.get<std::string>("command_line"), "null");
                EXPECT_EQ(line.get<int>("error"), ERROR_ACCESS_DENIED);
            }
        }
    }
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 1603);
    EXPECT_EQ(lines.lines.back().get<int>("entries_left"), 0);
    EXPECT_FALSE(product().uninstall_key_exists());
    EXPECT_FALSE(path_exists(product().install_folder + L"\\readme.txt"));
    if (c.why == incomplete::log_file_a_link) {
        EXPECT_EQ(read_file(moved_log), log_bytes);
    }
    held.reset();
    EXPECT_TRUE(eventually([&] { return !path_exists(product().uninstaller_path()); }, 30000));
}

INSTANTIATE_TEST_SUITE_P(
    uninstaller, incomplete_uninstall_test,
    ::testing::Values(incomplete_case{"log_file_held", incomplete::log_file_held, "left", ERROR_SHARING_VIOLATION},
                      incomplete_case{"log_file_a_link", incomplete::log_file_a_link, "left", 4395},
                      incomplete_case{"product_not_startable", incomplete::product_not_startable, "removed", 0},
                      incomplete_case{"product_path_unreadable", incomplete::product_path_unreadable, "removed", 0}),
    [](const ::testing::TestParamInfo<incomplete_case>& info) { return std::string(info.param.name); });

struct hidden_station_case {
    const char* name;
    const wchar_t* arguments;
    DWORD exit_code;
    const char* startup; // the record's start-up verdict; null: no record, the run ended before it
};

class hidden_station_test : public silent_test, public ::testing::WithParamInterface<hidden_station_case> {};

// Without /S in a window station nobody sees (a service's, session 0's), no box and no dialog could
// ever be answered: the run ends at once with the code it would have had after the box, and does
// nothing. The dialog's run ends with 1602; an invalid command line with 1639, without its box.
TEST_P(hidden_station_test, ends_at_once_without_a_box)
{
    const hidden_station_case& c = GetParam();
    install();
    const std::wstring station = L"ks-e2e-hidden-" + std::to_wstring(::GetCurrentProcessId());
    const HWINSTA hidden = ::CreateWindowStationW(station.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
    ASSERT_NE(hidden, nullptr);
    const auto close = ks::make_scope_exit([hidden] { ::CloseWindowStation(hidden); });
    program_start how{quoted(product().uninstaller_path()) + c.arguments + L" \"/Log=" + record_path_ + L"\""};
    how.desktop = station + L"\\Default";
    started_program run(how);
    ASSERT_EQ(run.start_error(), 0u);
    EXPECT_EQ(run.wait_for_exit(20000), c.exit_code);
    if (c.startup == nullptr) {
        EXPECT_FALSE(path_exists(record_path_));
    } else {
        const run_record_lines lines = run_record();
        ASSERT_EQ(lines.lines.size(), 2u);
        EXPECT_EQ(lines.lines.front().get<std::string>("startup"), c.startup);
        EXPECT_EQ(lines.lines.back().get<int>("exit_code"), static_cast<int>(c.exit_code));
    }
    expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(uninstaller, hidden_station_test,
                         ::testing::Values(hidden_station_case{"dialog", L"", 1602, "no_visible_window_station"},
                                           hidden_station_case{"invalid_option", L" /Quiet", 1639, nullptr}),
                         [](const ::testing::TestParamInfo<hidden_station_case>& info) {
                             return std::string(info.param.name);
                         });

// A product whose unregistration never ends (one that hangs, or waits for an answer to a box in a
// session nobody sees): the silent run waits for it within its bound, then ends with 1603, having
// removed nothing and left the product's process running; the record says that it timed out.
TEST_F(silent_test, product_that_never_ends_its_unregistration)
{
    install();
    const product_waiting_in_unregistration waiting(L"ks-e2e-never-go-");
    // Far beyond the uninstaller's bound; released by this test once it has looked.
    const scoped_environment wait_ms(stand_in_wait_ms_variable, L"900000");
    const auto let_go = ks::make_scope_exit([&] { ::SetEvent(waiting.release.get()); });
    uninstaller_run run = start_command(quiet_command());
    ASSERT_EQ(::WaitForSingleObject(waiting.started.get(), 60000), DWORD{WAIT_OBJECT_0});
    EXPECT_EQ(run.wait_for_exit(ks::silent_unregistration_bound_ms + 60000), std::optional<DWORD>{1603});

    // The product's executable still waits in its unregistration.
    const std::wstring stand_in = record();
    const std::size_t at = stand_in.find(L"\nprocess_id=");
    ASSERT_NE(at, std::wstring::npos);
    const DWORD process_id = static_cast<DWORD>(std::stoul(stand_in.substr(at + 12)));
    const unique_handle product_process(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, process_id));
    ASSERT_TRUE(product_process) << ::GetLastError();
    EXPECT_EQ(::WaitForSingleObject(product_process.get(), 0), DWORD{WAIT_TIMEOUT});

    // Nothing removed, the uninstaller and its log kept for another run, no helper.
    for (const std::wstring& file : product().removed_files) {
        EXPECT_TRUE(path_exists(file)) << narrow_utf8(file);
    }
    EXPECT_TRUE(path_exists(product().private_file));
    EXPECT_TRUE(path_exists(product().log_path()));
    EXPECT_TRUE(path_exists(product().uninstaller_path()));
    EXPECT_TRUE(product().uninstall_key_exists());
    EXPECT_TRUE(unpacked_helpers().empty());

    const run_record_lines lines = run_record();
    EXPECT_EQ(record_kinds(lines), (std::vector<std::string>{"start", "unregistration", "end"}));
    for (const ptree& line : lines.lines) {
        if (line.get<std::string>("record") == "unregistration") {
            EXPECT_EQ(line.get<bool>("started"), true);
            EXPECT_EQ(line.get<bool>("timed_out"), true);
            EXPECT_EQ(line.get<DWORD>("bound_seconds"), ks::silent_unregistration_bound_ms / 1000);
            EXPECT_FALSE(line.get_child_optional("exit_code"));
        }
    }
    ASSERT_FALSE(lines.lines.empty());
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 1603);
    EXPECT_EQ(lines.lines.back().get<int>("entries_left"), 0);

    // Released, the product ends by itself; ended here if it does not.
    ::SetEvent(waiting.release.get());
    if (::WaitForSingleObject(product_process.get(), 30000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the product's executable did not end once released";
        ::TerminateProcess(product_process.get(), 1);
    }
    EXPECT_TRUE(eventually([] { return !lock_held_elsewhere(); }, 10000));
}

// Names that the hand-off to the removal helper once used, held by another program of the session (an
// event "KsDelExeEvent", a mutex "KsUninstallFileMappingObject0"): the hand-off uses no name, so the
// silent uninstall still hands off and Uninstall.exe goes.
TEST_F(silent_test, names_held_by_another_program_do_not_stop_the_hand_off)
{
    install();
    const unique_handle held_event(::CreateEventW(nullptr, TRUE, FALSE, L"KsDelExeEvent"));
    const unique_handle held_mutex(::CreateMutexW(nullptr, TRUE, L"KsUninstallFileMappingObject0"));
    ASSERT_TRUE(held_event);
    ASSERT_TRUE(held_mutex);
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
    EXPECT_FALSE(path_exists(product().uninstaller_path()));
    EXPECT_TRUE(eventually([&] { return unpacked_helpers().empty(); }, 30000));
    EXPECT_EQ(::WaitForSingleObject(held_event.get(), 0), DWORD{WAIT_TIMEOUT});
}

// The Windows folder's Temp replaced by a file, as on a damaged system: an elevated uninstaller cannot
// write its helper there, so no helper confirms the hand-off. The silent run says so at once with 1603,
// with no window, and the uninstaller and its folder stay for another try.
TEST_F(silent_test, hand_off_that_cannot_be_made_ends_with_1603)
{
    install();
    const std::wstring temp = windows_temp_folder();
    const std::wstring aside = temp + L".ks-aside";
    ASSERT_TRUE(::MoveFileW(temp.c_str(), aside.c_str())) << ::GetLastError();
    const auto put_back = ks::make_scope_exit([&] {
        ::DeleteFileW(temp.c_str());
        ::MoveFileW(aside.c_str(), temp.c_str());
    });
    write_file(temp, "not a folder");

    uninstaller_run run = start_command(quiet_command());
    EXPECT_FALSE(run.showed_a_window(20000));
    EXPECT_EQ(run.wait_for_exit(20000), std::optional<DWORD>{1603});
    const run_record_lines lines = run_record();
    std::optional<bool> confirmed;
    for (const ptree& line : lines.lines) {
        if (line.get<std::string>("record") == "hand_off") {
            confirmed = line.get<bool>("confirmed");
        }
    }
    EXPECT_EQ(confirmed, std::optional<bool>{false});
    ASSERT_FALSE(lines.lines.empty());
    EXPECT_EQ(lines.lines.back().get<int>("exit_code"), 1603);
    EXPECT_EQ(lines.lines.back().get<int>("entries_left"), 0);
    EXPECT_TRUE(path_exists(product().uninstaller_path()));
    for (const std::wstring& file : product().removed_files) {
        EXPECT_FALSE(path_exists(file)) << narrow_utf8(file);
    }
}

// Elevated (every process is, under Wine), the helper runs from a new folder of its own in the Windows
// folder's Temp, which goes with it.
TEST_F(silent_test, helper_runs_from_a_folder_of_its_own_that_goes_with_it)
{
    install();
    uninstaller_run run = start_command(quiet_command());
    EXPECT_EQ(run.wait_for_exit(60000), 0u);
    std::wstring helper;
    for (const ptree& line : run_record().lines) {
        if (line.get<std::string>("record") == "hand_off") {
            helper = ks::widen(line.get<std::string>("helper"), CP_UTF8);
        }
    }
    const std::wstring folder = helper.substr(0, helper.find_last_of(L'\\'));
    const std::wstring parent = windows_temp_folder() + L"\\";
    ASSERT_EQ(narrow_utf8(folder.substr(0, parent.size())), narrow_utf8(parent));
    const std::wstring name = folder.substr(parent.size());
    EXPECT_EQ(name.size(), 8u);
    EXPECT_EQ(name.rfind(L"ks-", 0), 0u);
    EXPECT_EQ(name.find_first_not_of(L"0123456789abcdef", 3), std::wstring::npos) << narrow_utf8(name);
    EXPECT_TRUE(eventually([&] { return !path_exists(product().install_folder); }, 30000));
    EXPECT_TRUE(eventually([&] { return !path_exists(folder); }, 30000));
}

} // namespace
