#include "self_removal_fixture.h"

#include "platform/hand_off_block.h"
#include "platform/program_path.h"
#include "platform/unique_handle.h"
#include "support/path_spellings.h"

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

TEST_F(self_removal_test, helper_starts_only_after_another_hand_off_has_released_the_event)
{
    unique_handle held(::CreateEventW(nullptr, TRUE, FALSE, hand_off_event_name));
    const DWORD held_error = ::GetLastError();
    ASSERT_TRUE(held);
    ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), held_error);
    make_folders(root_ / L"app");
    const std::wstring uninstaller = root_ / L"app\\uninstall.exe";
    copy_program(stand_in_program(), uninstaller);

    unique_handle process = start_program(uninstaller, L"1");
    ASSERT_TRUE(process);
    ::Sleep(1500);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(process.get(), 0));
    EXPECT_TRUE(path_exists(uninstaller));
    // The stand-in's helper file is written but has not run: it would have set the event. It lies where an
    // uninstaller with this process's rights writes it (under Wine: elevated, the Windows folder's Temp).
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(held.get(), 0));
    const std::vector<std::wstring> helpers = helper_files();
    ASSERT_EQ(1u, helpers.size());
    EXPECT_TRUE(folder_part(helpers[0]) == helper_folder(process_is_elevated()));

    held.reset();
    EXPECT_EQ(0u, wait_for_exit(process.get(), process_timeout_ms));
    EXPECT_TRUE(wait_until([&] { return !path_exists(root_ / L"app"); }, removal_timeout_ms));
    EXPECT_TRUE(wait_until([&] { return helper_files().empty(); }, removal_timeout_ms));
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

// A held event name is waited for only as long as the launcher is told; another uninstaller's hand-off
// that never ends cannot keep this one for ever.
TEST_F(self_removal_test, event_held_by_another_process_ends_the_wait_at_the_limit)
{
    unique_handle held(::CreateEventW(nullptr, TRUE, FALSE, hand_off_event_name));
    const DWORD held_error = ::GetLastError();
    ASSERT_TRUE(held);
    ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), held_error);
    const std::wstring probe = tmp() + L"\\probe.exe";
    copy_program(test_program_folder() + L"\\probe_helper.exe", probe);
    const std::wstring report = root_ / L"report";
    const scoped_environment report_variable(L"KS_PROBE_REPORT", report);

    const ULONGLONG started = ::GetTickCount64();
    unique_handle process = start_program(stand_in_program(), L"0 \"" + probe + L"\" 500");
    ASSERT_TRUE(process);
    EXPECT_EQ(3u, wait_for_exit(process.get(), process_timeout_ms));
    // Far below the shipped minute: the limit given was used.
    EXPECT_LT(::GetTickCount64() - started, 15000u);
    EXPECT_FALSE(path_exists(report + L".txt"));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(held.get(), 0));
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
    const unique_handle event(::OpenEventW(SYNCHRONIZE, FALSE, hand_off_event_name));
    EXPECT_FALSE(event);
    const unique_handle mapping(::OpenFileMappingW(FILE_MAP_READ, FALSE, L"KsUninstallFileMappingObject0"));
    EXPECT_FALSE(mapping);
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

TEST_F(self_removal_test, second_mapping_number_is_used_while_the_first_is_held)
{
    unique_handle held(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 528, L"KsUninstallFileMappingObject0"));
    ASSERT_TRUE(held);
    make_folders(root_ / L"app");
    const std::wstring uninstaller = root_ / L"app\\uninstall.exe";
    copy_program(stand_in_program(), uninstaller);
    const std::wstring probe = tmp() + L"\\probe.exe";
    copy_program(test_program_folder() + L"\\probe_helper.exe", probe);
    const std::wstring report = root_ / L"report";
    const scoped_environment report_variable(L"KS_PROBE_REPORT", report);

    unique_handle process = start_program(uninstaller, L"3 \"" + probe + L"\"");
    ASSERT_TRUE(process);
    EXPECT_EQ(0u, wait_for_exit(process.get(), process_timeout_ms));

    const std::string text = read_file(report + L".txt");
    const std::wstring lines(reinterpret_cast<const wchar_t*>(text.data()), text.size() / sizeof(wchar_t));
    const std::wstring expected = L"\"" + probe + L"\" KsUninstallFileMappingObject1\n" + tmp() + L"\n" +
                                  std::to_wstring(::GetProcessId(process.get())) + L"\n";
    EXPECT_TRUE(lines == expected) << std::string(lines.begin(), lines.end());

    const std::string block_bytes = read_file(report + L".block");
    ASSERT_EQ(sizeof(hand_off_block), block_bytes.size());
    hand_off_block block;
    std::memcpy(&block, block_bytes.data(), sizeof(block));
    EXPECT_EQ(3, block.folder_levels);
    EXPECT_TRUE(std::wstring(block.uninstaller_path) == uninstaller);
    EXPECT_TRUE(path_exists(uninstaller)); // a probe deletes nothing
}

// Started without the launcher, the helper finds no block: it must not act on someone else's mapping,
// still confirms, and still deletes itself.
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

    unique_handle mapping(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 528, L"KsUninstallFileMappingObject0"));
    ASSERT_TRUE(mapping);
    {
        unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_TRUE(view);
        hand_off_block block{};
        block.uninstaller_process = HandleToLong(inherited);
        product_file.copy(block.uninstaller_path, product_file.size());
        block.folder_levels = 1;
        std::memcpy(view.get(), &block, sizeof(block));
    }
    unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, hand_off_event_name));
    ASSERT_TRUE(event);

    const std::wstring helper = tmp() + L"\\ks-00000.tmp";
    copy_program(build_root() + L"\\removal_helper.exe", helper);
    unique_handle process = start_program(helper, GetParam(), true);
    ASSERT_TRUE(process);
    EXPECT_EQ(0u, wait_for_exit(process.get(), process_timeout_ms));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(event.get(), 0));
    EXPECT_TRUE(wait_until([&] { return !path_exists(helper); }, removal_timeout_ms));
    EXPECT_EQ("product", read_file(product_file));
}

INSTANTIATE_TEST_SUITE_P(arguments, stray_start_test, ::testing::Values(L"", L"KsUninstallFileMappingObject00"));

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

} // namespace
} // namespace ks::test
