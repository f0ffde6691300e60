#include "self_removal_fixture.h"

#include "platform/hand_off_block.h"
#include "platform/program_path.h"
#include "platform/unique_handle.h"
#include "support/path_spellings.h"
#include "support/window_input.h"
#include "support/window_search.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace ks::test {
namespace {

using ks::test::lower;

constexpr DWORD process_timeout_ms = 30000;
// The helper's own deadline for a locked file is about 10 s; its folder loop adds about 1 s per folder.
constexpr DWORD removal_timeout_ms = 20000;

std::wstring stand_in_program()
{
    return test_program_folder() + L"\\stand_in_uninstaller.exe";
}

struct removal_case {
    const char* name;
    int levels;
    const wchar_t* extra_file;        // relative to the tree, or null
    const wchar_t* extra_folder_file; // a file in a folder above, or null
    bool read_only;
    std::vector<const wchar_t*> removed;
    std::vector<const wchar_t*> kept;
};

const removal_case removal_cases[] = {
    {"two empty levels", 2, nullptr, nullptr, false, {L"tree\\A\\B", L"tree\\A"}, {L"tree"}},
    {"file left in the first folder", 2, L"tree\\A\\B\\settings.ini", nullptr, false, {}, {L"tree\\A\\B", L"tree\\A"}},
    {"no level", 0, nullptr, nullptr, false, {}, {L"tree\\A\\B"}},
    {"climb until a folder stays", -1, nullptr, L"tree\\keep.txt", false, {L"tree\\A\\B", L"tree\\A"}, {L"tree"}},
    {"read-only uninstaller", 0, nullptr, nullptr, true, {}, {L"tree\\A\\B"}},
};

void PrintTo(const removal_case& c, std::ostream* out)
{
    *out << c.name;
}

class removal_test : public self_removal_fixture, public ::testing::WithParamInterface<removal_case> {};

TEST_P(removal_test, deletes_the_uninstaller_its_folders_and_itself)
{
    const removal_case& c = GetParam();
    make_folders(root_ / L"tree\\A\\B");
    const std::wstring uninstaller = root_ / L"tree\\A\\B\\uninstall.exe";
    copy_program(stand_in_program(), uninstaller);
    if (c.extra_file != nullptr) {
        write_file(root_ / c.extra_file, "kept");
    }
    if (c.extra_folder_file != nullptr) {
        write_file(root_ / c.extra_folder_file, "kept");
    }
    if (c.read_only) {
        ASSERT_TRUE(::SetFileAttributesW(uninstaller.c_str(), FILE_ATTRIBUTE_READONLY));
    }

    unique_handle process = start_program(uninstaller, std::to_wstring(c.levels));
    ASSERT_TRUE(process);
    EXPECT_EQ(0u, wait_for_exit(process.get(), process_timeout_ms));

    EXPECT_TRUE(wait_until([&] { return !path_exists(uninstaller); }, removal_timeout_ms));
    for (const wchar_t* folder : c.removed) {
        EXPECT_TRUE(wait_until([&] { return !path_exists(root_ / folder); }, removal_timeout_ms))
            << std::string(folder, folder + wcslen(folder));
    }
    // The helper ends by deleting itself; by then every folder it was going to try has been tried.
    EXPECT_TRUE(wait_until([&] { return helper_files().empty(); }, removal_timeout_ms));
    for (const wchar_t* folder : c.kept) {
        EXPECT_TRUE(path_exists(root_ / folder)) << std::string(folder, folder + wcslen(folder));
    }
    if (c.extra_file != nullptr) {
        EXPECT_EQ("kept", read_file(root_ / c.extra_file));
    }
}

INSTANTIATE_TEST_SUITE_P(cases, removal_test, ::testing::ValuesIn(removal_cases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

using self_removal_test = self_removal_fixture;

// Names that the hand-off once used, held by another program of the session: the hand-off uses none of
// them, so nothing changes.
TEST_F(self_removal_test, names_held_by_another_program_change_nothing)
{
    const unique_handle held_event(::CreateEventW(nullptr, TRUE, FALSE, L"KsDelExeEvent"));
    const unique_handle held_mapping_name(::CreateMutexW(nullptr, TRUE, L"KsUninstallFileMappingObject0"));
    ASSERT_TRUE(held_event);
    ASSERT_TRUE(held_mapping_name);
    make_folders(root_ / L"app");
    const std::wstring uninstaller = root_ / L"app\\uninstall.exe";
    copy_program(stand_in_program(), uninstaller);

    unique_handle process = start_program(uninstaller, L"1");
    ASSERT_TRUE(process);
    EXPECT_EQ(0u, wait_for_exit(process.get(), process_timeout_ms));
    EXPECT_TRUE(wait_until([&] { return !path_exists(root_ / L"app"); }, removal_timeout_ms));
    EXPECT_TRUE(wait_until([&] { return helper_files().empty(); }, removal_timeout_ms));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(held_event.get(), 0));
}

// The helper runs with administrator rights: the shell it uses to delete itself comes from the system
// folder, never from the user's COMSPEC.
TEST_F(self_removal_test, helper_never_starts_the_program_that_comspec_names)
{
    make_folders(root_ / L"app");
    const std::wstring uninstaller = root_ / L"app\\uninstall.exe";
    copy_program(stand_in_program(), uninstaller);
    const std::wstring probe = root_ / L"probe.exe";
    copy_program(test_program_folder() + L"\\probe_helper.exe", probe);
    const std::wstring report = root_ / L"comspec";
    const scoped_environment report_variable(L"KS_PROBE_REPORT", report);
    const scoped_environment comspec(L"COMSPEC", probe);

    unique_handle process = start_program(uninstaller, L"1");
    ASSERT_TRUE(process);
    EXPECT_EQ(0u, wait_for_exit(process.get(), process_timeout_ms));
    EXPECT_TRUE(wait_until([&] { return !path_exists(root_ / L"app"); }, removal_timeout_ms));
    EXPECT_TRUE(wait_until([&] { return helper_files().empty(); }, removal_timeout_ms));
    EXPECT_FALSE(path_exists(report + L".txt"));
}

// An uninstaller whose helper resource is missing hands nothing off and leaves nothing behind.
TEST_F(self_removal_test, missing_helper_resource_gives_false_and_leaves_nothing)
{
    make_folders(root_ / L"app");
    const std::wstring uninstaller = root_ / L"app\\uninstall.exe";
    copy_program(test_program_folder() + L"\\stand_in_uninstaller_without_helper.exe", uninstaller);

    unique_handle process = start_program(uninstaller, L"1");
    ASSERT_TRUE(process);
    EXPECT_EQ(3u, wait_for_exit(process.get(), process_timeout_ms));
    EXPECT_TRUE(path_exists(uninstaller));
    EXPECT_TRUE(helper_files().empty());
}

// A file still locked after the helper's ten seconds of attempts stays; the helper then removes no
// folder and still deletes itself.
TEST_F(self_removal_test, uninstaller_locked_past_the_attempts_stays_and_the_helper_still_goes)
{
    make_folders(root_ / L"tree\\A");
    const std::wstring uninstaller = root_ / L"tree\\A\\uninstall.exe";
    copy_program(stand_in_program(), uninstaller);
    // Shared for reading, so that the program still starts, but not for deleting.
    unique_file lock(
        ::CreateFileW(uninstaller.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);

    unique_handle process = start_program(uninstaller, L"2");
    ASSERT_TRUE(process);
    EXPECT_EQ(0u, wait_for_exit(process.get(), process_timeout_ms));
    const ULONGLONG ended = ::GetTickCount64();
    EXPECT_TRUE(wait_until([&] { return helper_files().empty(); }, 30000));
    const ULONGLONG gone = ::GetTickCount64();
    EXPECT_TRUE(path_exists(uninstaller));
    EXPECT_TRUE(path_exists(root_ / L"tree\\A"));
    // About ten seconds of attempts on the file, and none on the folders it could not reach.
    EXPECT_GE(gone - ended, 9000u);
    lock.reset();
}

// Started without the launcher, the helper finds no block: it acts on no named object (here one that
// holds a block naming a file of the product), confirms nothing, and still deletes itself.
class stray_start_test : public self_removal_fixture, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(stray_start_test, deletes_nothing_of_the_product_and_still_deletes_itself)
{
    make_folders(root_ / L"app");
    const std::wstring product_file = root_ / L"app\\uninstall.exe";
    write_file(product_file, "product");

    // An ended process, so that a helper that wrongly took this block would go on to delete at once.
    unique_handle ended = start_program(stand_in_program(), L"");
    ASSERT_TRUE(ended);
    ASSERT_EQ(2u, wait_for_exit(ended.get(), process_timeout_ms));
    HANDLE inherited = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), ended.get(), ::GetCurrentProcess(), &inherited, 0, TRUE,
                                  DUPLICATE_SAME_ACCESS));
    unique_handle inherited_owner(inherited);
    unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, L"KsDelExeEvent"));
    ASSERT_TRUE(event);

    const unique_handle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                     sizeof(hand_off_block), L"KsUninstallFileMappingObject0"));
    ASSERT_TRUE(mapping);
    {
        unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_TRUE(view);
        const hand_off_block block = make_hand_off_block(inherited, product_file, 1, event.get());
        std::memcpy(view.get(), &block, sizeof(block));
    }

    const std::wstring helper = tmp() + L"\\ks-00000.tmp";
    copy_program(build_root() + L"\\removal_helper.exe", helper);
    unique_handle process = start_program(helper, GetParam(), true);
    ASSERT_TRUE(process);
    EXPECT_EQ(0u, wait_for_exit(process.get(), process_timeout_ms));
    EXPECT_TRUE(wait_until([&] { return !path_exists(helper); }, removal_timeout_ms));
    EXPECT_EQ("product", read_file(product_file));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(event.get(), 0));
}

INSTANTIATE_TEST_SUITE_P(arguments, stray_start_test,
                         ::testing::Values(L"", L"KsUninstallFileMappingObject0", L"12x", L"99999999999"));

std::wstring pending_renames()
{
    unique_hkey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                        key.put()) != ERROR_SUCCESS) {
        return {};
    }
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    std::wstring data(size / sizeof(wchar_t), L'\0');
    ::RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, nullptr,
                       reinterpret_cast<BYTE*>(data.data()), &size);
    return data;
}

void restore_pending_renames(const std::wstring& data)
{
    unique_hkey key;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                                             0, KEY_SET_VALUE, key.put()));
    if (data.empty()) {
        ::RegDeleteValueW(key.get(), L"PendingFileRenameOperations");
    } else {
        ::RegSetValueExW(key.get(), L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                         reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    }
}

TEST_F(self_removal_test, without_a_shell_the_helper_is_deleted_at_the_next_restart)
{
    const std::wstring before = pending_renames();
    const std::wstring helper = tmp() + L"\\ks-0000a.tmp";
    copy_program(test_program_folder() + L"\\removal_helper_no_shell.exe", helper);

    unique_handle process = start_program(helper, L"");
    ASSERT_TRUE(process);
    const DWORD code = wait_for_exit(process.get(), process_timeout_ms);
    const std::wstring after = pending_renames();
    restore_pending_renames(before);

    EXPECT_EQ(0u, code);
    EXPECT_TRUE(path_exists(helper));
    EXPECT_EQ(std::wstring::npos, lower(before).find(lower(helper)));
    EXPECT_NE(std::wstring::npos, lower(after).find(lower(helper))) << std::string(after.begin(), after.end());
}

// Without a system folder the helper has no shell: "\\cmd.exe" would be whatever lies at the root of its
// current drive, run with administrator rights. It goes to the restart fallback instead.
TEST_F(self_removal_test, without_a_system_folder_nothing_at_the_drive_root_is_started)
{
    const std::wstring drive_root_shell = tmp().substr(0, 2) + L"\\cmd.exe";
    ASSERT_FALSE(path_exists(drive_root_shell));
    copy_program(test_program_folder() + L"\\probe_helper.exe", drive_root_shell);
    struct remove_file {
        std::wstring path;
        ~remove_file() { ::DeleteFileW(path.c_str()); }
    } const planted{drive_root_shell};
    const std::wstring report = root_ / L"root-shell";
    const scoped_environment report_variable(L"KS_PROBE_REPORT", report);
    const std::wstring before = pending_renames();
    const std::wstring helper = tmp() + L"\\ks-0000b.tmp";
    copy_program(test_program_folder() + L"\\removal_helper_empty_shell.exe", helper);

    // Started in the temporary folder, as the launcher starts it.
    program_start how{quoted(helper)};
    how.current_folder = tmp();
    const started_program program(how);
    ASSERT_TRUE(program) << program.start_error();
    const DWORD code = wait_for_exit(program.process(), process_timeout_ms);
    const std::wstring after = pending_renames();
    restore_pending_renames(before);

    EXPECT_EQ(0u, code);
    ::Sleep(1000); // a shell started last would have had its time to report
    EXPECT_FALSE(path_exists(report + L".txt"));
    EXPECT_TRUE(path_exists(helper));
    EXPECT_NE(std::wstring::npos, lower(after).find(lower(helper))) << std::string(after.begin(), after.end());
}

std::wstring short_path(const std::wstring& path)
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return length != 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

// The helper's shell (a probe in its place, from a helper built to take its shell from a variable) runs
// in the system folder, never in a folder of the user, even when the helper itself was started in one
// (here by hand, with a block of the test's), and deletes the helper and then the helper's own folder.
TEST_F(self_removal_test, shell_works_in_the_system_folder_and_removes_the_helper_and_its_folder)
{
    make_folders(root_ / L"shell");
    copy_program(test_program_folder() + L"\\probe_helper.exe", root_ / L"shell\\cmd.exe");
    const scoped_environment shell_variable(L"KS_TEST_SHELL_FOLDER", root_ / L"shell");
    const std::wstring report = root_ / L"shell-report";
    const scoped_environment report_variable(L"KS_PROBE_REPORT", report);
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetSystemWindowsDirectoryW(windows, MAX_PATH));
    make_folders(root_ / L"app");
    const std::wstring uninstaller = root_ / L"app\\uninstall.exe";
    write_file(uninstaller, "uninstaller");
    const std::wstring own_folder = root_ / L"ks-00000";
    make_folders(own_folder);
    const std::wstring helper = own_folder + L"\\ks-00000.tmp";
    copy_program(test_program_folder() + L"\\removal_helper_probe_shell.exe", helper);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Signalled from the start: it stands in for the uninstaller's process, ended already.
    const unique_handle ended(::CreateEventW(&inheritable, TRUE, TRUE, nullptr));
    const unique_handle confirmation(::CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    const unique_handle mapping(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0, sizeof(hand_off_block), nullptr));
    ASSERT_TRUE(ended && confirmation && mapping);
    {
        const unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_TRUE(view);
        const hand_off_block block =
            make_hand_off_block(ended.get(), uninstaller, 1, confirmation.get(), hand_off_own_folder);
        std::memcpy(view.get(), &block, sizeof(block));
    }
    program_start how{quoted(helper) + L" " + std::to_wstring(HandleToULong(mapping.get()))};
    how.inherit_handles = true;
    how.current_folder = tmp();
    const started_program program(how);
    ASSERT_TRUE(program) << program.start_error();
    EXPECT_EQ(0u, wait_for_exit(program.process(), process_timeout_ms));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(confirmation.get(), 0));

    ASSERT_TRUE(wait_until([&] { return probe_report_lines(report).size() == 6; }, removal_timeout_ms));
    const std::vector<std::wstring> lines = probe_report_lines(report);
    const std::wstring expected = L"\"" + short_path(root_ / L"shell\\cmd.exe") + L"\" /D /c del \"" +
                                  short_path(helper) + L"\" > nul & rd \"" + short_path(own_folder) + L"\"";
    EXPECT_TRUE(lines[0] == expected) << std::string(lines[0].begin(), lines[0].end());
    EXPECT_TRUE(lower(lines[1]) == lower(std::wstring(windows) + L"\\system32"))
        << std::string(lines[1].begin(), lines[1].end());
    EXPECT_FALSE(path_exists(root_ / L"app"));
}

// A helper whose start-up check fails shows "Initialization Error" only when somebody can answer it: in a
// silent run it ends at once without a box. Either way it confirms nothing, and the hand-off fails.
TEST_F(self_removal_test, initialization_error_is_shown_only_when_the_run_is_not_silent)
{
    const std::wstring helper = tmp() + L"\\ks-0000e.tmp";
    copy_program(test_program_folder() + L"\\removal_helper_runtime_unready.exe", helper);
    const auto initialization_box = [](HWND window) {
        return is_message_box(window) && box_text(window) == L"Initialization Error";
    };
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "not silent");
        make_folders(root_ / L"app");
        const std::wstring uninstaller = root_ / L"app\\uninstall.exe";
        copy_program(stand_in_program(), uninstaller);
        unique_handle process = start_program(uninstaller, L"0 \"" + helper + L"\" " + (silent ? L"silent" : L"loud"));
        ASSERT_TRUE(process);
        const HWND box = wait_for_window(0, initialization_box, 20000, process.get());
        if (silent) {
            EXPECT_EQ(nullptr, box);
        } else {
            ASSERT_NE(nullptr, box);
            post_command(box, IDOK);
        }
        EXPECT_EQ(3u, wait_for_exit(process.get(), process_timeout_ms));
        EXPECT_TRUE(path_exists(uninstaller));
        delete_tree(root_ / L"app");
    }
}

} // namespace
} // namespace ks::test
