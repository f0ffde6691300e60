#include "self_removal_fixture.h"

#include "platform/hand_off_block.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "removal_helper/removal_helper.h"
#include "self_removal/self_removal.h"
#include "support/path_link.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace ks::test {
namespace {

std::string utf8(const std::wstring& text)
{
    return narrow(text, CP_UTF8);
}

TEST(removal_helper_shell_command, runs_no_autorun_and_only_plain_paths)
{
    const wchar_t* const shell = L"C:\\WINDOWS\\system32\\cmd.exe";
    wchar_t command[shell_command_capacity];
    ASSERT_TRUE(build_shell_command(shell, L"C:\\Users\\Ann\\AppData\\Local\\Temp\\ks-3f0a9.tmp", nullptr, command));
    EXPECT_EQ(
        utf8(command),
        "\"C:\\WINDOWS\\system32\\cmd.exe\" /D /c del \"C:\\Users\\Ann\\AppData\\Local\\Temp\\ks-3f0a9.tmp\" > nul");
    // A helper in a folder of its own takes the folder with it, once the folder is empty.
    ASSERT_TRUE(build_shell_command(shell, L"C:\\WINDOWS\\Temp\\ks-77e01\\ks-3f0a9.tmp", L"C:\\WINDOWS\\Temp\\ks-77e01",
                                    command));
    EXPECT_EQ(utf8(command),
              "\"C:\\WINDOWS\\system32\\cmd.exe\" /D /c del \"C:\\WINDOWS\\Temp\\ks-77e01\\ks-3f0a9.tmp\" > "
              "nul & rd \"C:\\WINDOWS\\Temp\\ks-77e01\"");

    // The interpreter would expand, end the quoted name or chain a command at these: no path that holds
    // one is given to it.
    for (const wchar_t* special : {L"%", L"!", L"^", L"\"", L"&"}) {
        SCOPED_TRACE(utf8(special));
        const std::wstring own = std::wstring(L"C:\\Users\\A") + special + L"b\\Temp\\ks-3f0a9.tmp";
        EXPECT_FALSE(build_shell_command(shell, own.c_str(), nullptr, command));
        const std::wstring interpreter = std::wstring(L"C:\\WIN") + special + L"\\cmd.exe";
        EXPECT_FALSE(build_shell_command(interpreter.c_str(), L"C:\\Temp\\ks-3f0a9.tmp", nullptr, command));
        const std::wstring folder = std::wstring(L"C:\\Temp\\ks") + special;
        EXPECT_FALSE(build_shell_command(shell, L"C:\\Temp\\ks-3f0a9.tmp", folder.c_str(), command));
    }
    EXPECT_FALSE(build_shell_command(shell, L"", nullptr, command));
    EXPECT_FALSE(build_shell_command(L"", L"C:\\Temp\\ks-3f0a9.tmp", nullptr, command));
    EXPECT_FALSE(build_shell_command(shell, L"C:\\Temp\\ks-3f0a9.tmp", L"", command));

    // The whole line fits 520 units with its zero, or it is not built.
    const std::wstring fixed = std::wstring(L"\"") + shell + L"\" /D /c del \"\" > nul";
    const std::wstring fits = L"C:\\" + std::wstring(shell_command_capacity - 1 - fixed.size() - 3, L'a');
    EXPECT_TRUE(build_shell_command(shell, fits.c_str(), nullptr, command));
    EXPECT_EQ(std::wcslen(command), shell_command_capacity - 1);
    EXPECT_FALSE(build_shell_command(shell, (fits + L"a").c_str(), nullptr, command));
}

// The command line is the inherited mapping's handle value and nothing else; a value that names another
// kind of object of the process leaves that object open.
TEST(removal_helper_block, read_from_the_mapping_the_command_line_names_only)
{
    const unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    const std::wstring event_value = std::to_wstring(HandleToULong(event.get()));
    for (const std::wstring& line :
         {std::wstring(), std::wstring(L"12x"), std::wstring(L"0"), std::wstring(L"99999999999"),
          std::wstring(L"KsUninstallFileMappingObject0"), event_value}) {
        SCOPED_TRACE(utf8(line));
        hand_off_block block{};
        block.folder_levels = 42;
        EXPECT_FALSE(read_hand_off_block(line.c_str(), block));
        EXPECT_EQ(42, block.folder_levels);
    }
    DWORD flags = 0;
    EXPECT_TRUE(::GetHandleInformation(event.get(), &flags));

    HANDLE mapping =
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(hand_off_block), nullptr);
    ASSERT_NE(nullptr, mapping);
    {
        const unique_view view(::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_TRUE(view);
        const hand_off_block written = make_hand_off_block(event.get(), L"C:\\A\\u.exe", 3, nullptr, hand_off_silent);
        std::memcpy(view.get(), &written, sizeof(written));
    }
    hand_off_block block{};
    EXPECT_TRUE(read_hand_off_block((L" " + std::to_wstring(HandleToULong(mapping)) + L" ").c_str(), block));
    EXPECT_EQ(3, block.folder_levels);
    EXPECT_EQ(hand_off_silent, block.flags);
    EXPECT_TRUE(std::wstring(block.uninstaller_path) == L"C:\\A\\u.exe");
    // The mapping was the helper's to close.
    EXPECT_FALSE(::GetHandleInformation(mapping, &flags));
}

// Wine neither passes a process's error mode on to its children nor lets another process read it, so the
// silent helper's error mode is looked at here, in this process, and put back.
TEST(removal_helper_error_mode, silent_run_turns_off_the_system_error_boxes)
{
    const UINT before = ::SetErrorMode(0);
    turn_off_error_boxes();
    const UINT silent = ::GetErrorMode();
    ::SetErrorMode(before);
    EXPECT_EQ(static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX), silent);
}

TEST(removal_helper_program, manifest_names_no_assembly)
{
    const unique_hmodule helper(::LoadLibraryExW((build_root() + L"\\removal_helper.exe").c_str(), nullptr,
                                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(helper);
    const HRSRC info = ::FindResourceW(helper.get(), CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    ASSERT_NE(info, nullptr);
    const std::string manifest(static_cast<const char*>(::LockResource(::LoadResource(helper.get(), info))),
                               ::SizeofResource(helper.get(), info));
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_EQ(manifest.find("dependentAssembly"), std::string::npos);
    EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);
}

using removal_helper_test = self_removal_fixture;

// Stands in for the uninstaller's ended process in the block: the helper only waits on it, then closes
// it.
LONG ended_process()
{
    return HandleToLong(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
}

// A folder of the uninstaller's chain that another program turned into a link: the helper deletes
// nothing it leads to, and climbs no further.
TEST_F(removal_helper_test, uninstaller_path_through_a_link_is_left)
{
    const temp_folder elsewhere;
    write_file(elsewhere / L"uninstall.exe", "someone else's program");
    make_folders(root_ / L"tree\\A");
    const path_link link(root_ / L"tree\\A\\B", elsewhere.path());
    ASSERT_TRUE(link.made());

    hand_off_block block{};
    block.uninstaller_process = ended_process();
    const std::wstring uninstaller = root_ / L"tree\\A\\B\\uninstall.exe";
    uninstaller.copy(block.uninstaller_path, uninstaller.size());
    block.folder_levels = 2;

    const ULONGLONG started = ::GetTickCount64();
    wait_then_delete(block);
    EXPECT_EQ(read_file(elsewhere / L"uninstall.exe"), "someone else's program");
    EXPECT_TRUE(path_exists(elsewhere.path()));
    EXPECT_TRUE(path_exists(root_ / L"tree\\A"));
    // Left at once, not after ten seconds of attempts.
    EXPECT_LT(::GetTickCount64() - started, 5000u);
}

// The helper's own deletion of the uninstaller and its folders goes through handles and still takes a
// read-only file and empty folders.
TEST_F(removal_helper_test, uninstaller_and_its_empty_folders_are_removed)
{
    make_folders(root_ / L"tree\\A\\B");
    const std::wstring uninstaller = root_ / L"tree\\A\\B\\uninstall.exe";
    write_file(uninstaller, "u");
    ASSERT_TRUE(::SetFileAttributesW(uninstaller.c_str(), FILE_ATTRIBUTE_READONLY));

    hand_off_block block{};
    block.uninstaller_process = ended_process();
    uninstaller.copy(block.uninstaller_path, uninstaller.size());
    block.folder_levels = 2;
    wait_then_delete(block);
    EXPECT_FALSE(path_exists(root_ / L"tree\\A"));
    EXPECT_TRUE(path_exists(root_ / L"tree"));
    EXPECT_EQ(0, block.folder_levels);
}

} // namespace
} // namespace ks::test
