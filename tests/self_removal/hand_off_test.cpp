#include "self_removal_fixture.h"

#include "platform/bzip2_unpack.h"
#include "platform/program_path.h"
#include "platform/random_source.h"
#include "localisation/resource_stream.h"
#include "self_removal/self_removal.h"
#include "support/path_spellings.h"

#include <bzlib.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {
namespace {

using hand_off_test = self_removal_fixture;

std::string built_helper_bytes()
{
    return read_file(build_root() + L"\\removal_helper.exe");
}

// Bytes bzip2-packed as the embedded helper is.
std::string bzip2_packed(std::string bytes)
{
    std::string packed(bytes.size() + bytes.size() / 100 + 600, '\0');
    unsigned int size = static_cast<unsigned int>(packed.size());
    if (BZ2_bzBuffToBuffCompress(packed.data(), &size, bytes.data(), static_cast<unsigned int>(bytes.size()), 9, 0,
                                 0) != BZ_OK) {
        ADD_FAILURE() << "cannot pack the bytes";
        return {};
    }
    packed.resize(size);
    return packed;
}

// The probe, packed: a helper that reports, and confirms or not as told.
std::string packed_probe()
{
    return bzip2_packed(read_file(test_program_folder() + L"\\probe_helper.exe"));
}

hand_off_block probe_block(const std::wstring& report)
{
    const std::string bytes = read_file(report + L".block");
    hand_off_block block{};
    EXPECT_EQ(sizeof(hand_off_block), bytes.size());
    if (bytes.size() == sizeof(block)) {
        std::memcpy(&block, bytes.data(), sizeof(block));
    }
    return block;
}

// Whether the process of that id has ended (or is gone).
bool process_ended(DWORD id)
{
    const unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, id));
    return !process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

std::string utf8(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST_F(hand_off_test, embedded_helper_is_a_bzip2_stream_of_the_built_helper)
{
    HRSRC found =
        ::FindResourceExW(nullptr, MAKEINTRESOURCEW(ks::removal_helper_resource_type),
                          MAKEINTRESOURCEW(ks::removal_helper_resource_id), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
    ASSERT_NE(nullptr, found);
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    ASSERT_GT(packed.rdbuf()->size(), 4u);
    EXPECT_EQ("BZh9", std::string(packed.rdbuf()->data(), 4));
    const memstream unpacked = bzip2_unpack(packed.rdbuf()->data(), packed.rdbuf()->size());
    const std::string bytes(unpacked.rdbuf()->data(), unpacked.rdbuf()->size());
    EXPECT_EQ(built_helper_bytes(), bytes);
}

// The access list of a file: whether it is protected from the folder's, and its entries as (allowed
// mask, well-known SID type) pairs; empty with a failure when it cannot be read.
struct file_access {
    bool protected_list = false;
    std::vector<std::pair<ACCESS_MASK, WELL_KNOWN_SID_TYPE>> allowed;
    int other_entries = 0;
};

file_access describe_access(PSECURITY_DESCRIPTOR descriptor)
{
    file_access access;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.protected_list = (control & SE_DACL_PROTECTED) != 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) || !present || list == nullptr) {
        ADD_FAILURE() << "no access list";
        return access;
    }
    for (DWORD index = 0; index < list->AceCount; ++index) {
        void* entry = nullptr;
        ::GetAce(list, index, &entry);
        const auto header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            ++access.other_entries;
            continue;
        }
        const auto allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        WELL_KNOWN_SID_TYPE type = WinNullSid;
        for (const WELL_KNOWN_SID_TYPE known : {WinBuiltinAdministratorsSid, WinLocalSystemSid, WinWorldSid,
                                                WinBuiltinUsersSid, WinAuthenticatedUserSid, WinInteractiveSid}) {
            if (::IsWellKnownSid(sid, known)) {
                type = known;
            }
        }
        access.allowed.emplace_back(allowed->Mask, type);
    }
    return access;
}

file_access read_access(const std::wstring& path)
{
    DWORD size = 0;
    ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(buffer.data());
    if (size == 0 || !::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor, size, &size)) {
        ADD_FAILURE() << "cannot read the access list";
        return {};
    }
    return describe_access(descriptor);
}

// Whether an access list lets in any of the groups every program of the user runs in.
bool opens_to_users(const file_access& access)
{
    for (const auto& entry : access.allowed) {
        if (entry.second == WinWorldSid || entry.second == WinBuiltinUsersSid ||
            entry.second == WinAuthenticatedUserSid || entry.second == WinInteractiveSid) {
            return true;
        }
    }
    return false;
}

TEST(elevated_helper_security, administrators_and_system_only_and_nothing_inherited)
{
    const unique_hlocal descriptor = elevated_helper_descriptor();
    ASSERT_TRUE(descriptor);
    const file_access access = describe_access(descriptor.get());
    EXPECT_TRUE(access.protected_list);
    const std::vector<std::pair<ACCESS_MASK, WELL_KNOWN_SID_TYPE>> expected = {
        {FILE_ALL_ACCESS, WinBuiltinAdministratorsSid}, {FILE_ALL_ACCESS, WinLocalSystemSid}};
    EXPECT_EQ(expected, access.allowed);
    EXPECT_EQ(0, access.other_entries);
}

// Unelevated, the helper goes to the user's temporary folder, as the user's own program; elevated, into
// a new folder of its own in the Windows folder's Temp, with an access list that shuts out everyone but
// Administrators and SYSTEM. Either way the file is new and nobody else may change or delete it while it
// is held; discarded, nothing of it stays.
TEST_F(hand_off_test, unpacked_helper_is_a_new_file_that_nobody_else_may_change_while_held)
{
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        hand_off_settings settings;
        settings.elevated = elevated;
        unpacked_helper helper = unpack_removal_helper(packed.rdbuf()->data(), packed.rdbuf()->size(), settings);
        ASSERT_TRUE(helper.guard);
        if (elevated) {
            ASSERT_EQ(system_temp() + L"\\", helper.folder.substr(0, system_temp().size() + 1));
            const std::wstring folder_name = helper.folder.substr(system_temp().size() + 1);
            EXPECT_TRUE(std::regex_match(utf8(folder_name), std::regex("ks-[0-9a-f]{5}"))) << utf8(folder_name);
        } else {
            EXPECT_TRUE(helper.folder.empty());
        }
        const std::wstring folder = (elevated ? helper.folder : tmp()) + L"\\";
        ASSERT_EQ(folder, helper.path.substr(0, folder.size()));
        const std::wstring name = helper.path.substr(folder.size());
        EXPECT_TRUE(std::regex_match(utf8(name), std::regex("ks-[0-9a-f]{5}\\.tmp")));
        EXPECT_EQ(built_helper_bytes(), read_file(helper.path));

        // Wine keeps no access list of its own for the file and shows one made from its Unix mode, so only
        // the groups of every user are looked for here.
        const file_access access = read_access(helper.path);
        EXPECT_FALSE(elevated && opens_to_users(access));

        {
            unique_file writer(::CreateFileW(helper.path.c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
            const DWORD write_error = ::GetLastError();
            EXPECT_FALSE(writer);
            EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), write_error);
        }
        const BOOL deleted = ::DeleteFileW(helper.path.c_str());
        const DWORD delete_error = ::GetLastError();
        EXPECT_FALSE(deleted);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), delete_error);
        helper.guard.reset();
        discard_removal_helper(helper);
        EXPECT_FALSE(path_exists(helper.path));
        EXPECT_TRUE(helper_files().empty());
    }
}

// The helper's folder is one this launcher created: a name that another program takes first (with a
// folder of its own, or a file) is never used, and a new name is drawn.
TEST_F(hand_off_test, elevated_helper_gets_a_new_folder_that_only_administrators_may_enter)
{
    std::vector<std::wstring> offered;
    hand_off_settings settings;
    settings.elevated = true;
    settings.before_folder_create = [&](const std::wstring& folder) {
        offered.push_back(folder);
        if (offered.size() == 1) {
            make_folders(folder);
            write_file(folder + L"\\theirs.txt", "someone else's file");
        } else if (offered.size() == 2) {
            write_file(folder, "someone else's file");
        }
    };
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    unpacked_helper helper = unpack_removal_helper(packed.rdbuf()->data(), packed.rdbuf()->size(), settings);
    ASSERT_TRUE(helper.guard);
    ASSERT_EQ(3u, offered.size());
    EXPECT_TRUE(helper.folder == offered[2]);
    EXPECT_EQ("someone else's file", read_file(offered[0] + L"\\theirs.txt"));
    EXPECT_EQ(1u, files_in(offered[0], L"*").size());
    EXPECT_EQ("someone else's file", read_file(offered[1]));

    // Wine keeps no access list for the folder: it turns the one given into the folder's Unix mode (no
    // access for others) and shows a list made from that mode (SYSTEM and the owner, not protected). So
    // only the groups of every user are looked for here, which a folder created without the list lets
    // in; the list itself is elevated_helper_security's test.
    EXPECT_FALSE(opens_to_users(read_access(helper.folder)));

    helper.guard.reset();
    discard_removal_helper(helper);
    EXPECT_FALSE(path_exists(helper.folder));
    delete_tree(offered[0]);
    delete_tree(offered[1]);
}

TEST_F(hand_off_test, helper_folder_follows_the_rights_of_the_process)
{
    EXPECT_TRUE(helper_folder(true) == system_temp());
    EXPECT_TRUE(helper_folder(false) == tmp());

    // Without a setting the process's own token decides (under Wine every process is elevated).
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    unpacked_helper helper = unpack_removal_helper(packed.rdbuf()->data(), packed.rdbuf()->size());
    ASSERT_TRUE(helper.guard);
    EXPECT_TRUE(folder_part(helper.folder) == helper_folder(process_is_elevated()));
    EXPECT_TRUE(folder_part(helper.path) == helper.folder);
    helper.guard.reset();
    discard_removal_helper(helper);
}

// A helper that dies before it confirms, or that does not confirm within the bound, fails the hand-off
// within that bound; it is ended, and its file and folder are deleted again.
TEST_F(hand_off_test, helper_that_dies_or_never_confirms_fails_within_the_bound_and_leaves_nothing)
{
    const std::string packed = packed_probe();
    const std::wstring report = root_ / L"report";
    const scoped_environment report_variable(L"KS_PROBE_REPORT", report);
    for (const wchar_t* mode : {L"die", L"hang"}) {
        for (const bool elevated : {false, true}) {
            SCOPED_TRACE(utf8(mode) + (elevated ? " elevated" : " not elevated"));
            const scoped_environment mode_variable(L"KS_PROBE_MODE", mode);
            ::DeleteFileW((report + L".txt").c_str());
            std::wstring started_helper;
            hand_off_settings settings;
            settings.elevated = elevated;
            settings.confirmation_timeout_ms = 3000;
            settings.before_start = [&](const std::wstring& path) { started_helper = path; };
            const ULONGLONG started = ::GetTickCount64();
            EXPECT_FALSE(launch_self_removal(packed.data(), packed.size(), 1, false, settings));
            EXPECT_LT(::GetTickCount64() - started, 3000u + 6000u);
            // It did run: the failure is its silence, not a start that failed.
            const std::vector<std::wstring> lines = probe_report_lines(report);
            ASSERT_EQ(6u, lines.size());
            EXPECT_TRUE(process_ended(std::stoul(lines[5])));
            EXPECT_FALSE(started_helper.empty());
            EXPECT_FALSE(path_exists(started_helper));
            EXPECT_TRUE(helper_files().empty());
        }
    }
}

std::wstring draw_name(std::mt19937& generator)
{
    std::wstring name = L"ks-";
    for (int digit = 0; digit < 5; ++digit) {
        name += L"0123456789abcdef"[std::uniform_int_distribution<int>(0, 15)(generator)];
    }
    return name + L".tmp";
}

TEST_F(hand_off_test, existing_name_is_never_overwritten)
{
    constexpr std::uint32_t seed = 20261216;
    std::mt19937 expected(seed);
    const std::wstring taken = tmp() + L"\\" + draw_name(expected);
    const std::wstring next = tmp() + L"\\" + draw_name(expected);
    ASSERT_NE(taken, next);
    write_file(taken, "someone else's file");

    seed_random_source(seed);
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    hand_off_settings settings;
    settings.elevated = false;
    const unpacked_helper helper = unpack_removal_helper(packed.rdbuf()->data(), packed.rdbuf()->size(), settings);
    EXPECT_TRUE(helper.path == next);
    EXPECT_EQ("someone else's file", read_file(taken));
    EXPECT_EQ(built_helper_bytes(), read_file(next));
}

// Another program of this user may create the chosen name after it was found free: that file is never
// opened, and the helper goes to a name of its own.
TEST_F(hand_off_test, name_that_appears_before_the_create_is_never_opened)
{
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    std::vector<std::wstring> planted;
    hand_off_settings settings;
    settings.elevated = false;
    settings.before_create = [&](const std::wstring& path) {
        if (planted.empty()) {
            write_file(path, "someone else's file");
            planted.push_back(path);
        }
    };
    const unpacked_helper helper = unpack_removal_helper(packed.rdbuf()->data(), packed.rdbuf()->size(), settings);
    ASSERT_EQ(1u, planted.size());
    ASSERT_TRUE(helper.guard);
    EXPECT_FALSE(helper.path == planted[0]);
    EXPECT_EQ("someone else's file", read_file(planted[0]));
    EXPECT_EQ(built_helper_bytes(), read_file(helper.path));
    EXPECT_EQ(2u, temp_files().size());
}

// Up to the moment the helper starts, nobody may change or delete the file that will run with
// administrator rights.
TEST_F(hand_off_test, helper_file_stays_shut_until_the_helper_is_started)
{
    const std::wstring probe = tmp() + L"\\ks-prob0.tmp";
    copy_program(test_program_folder() + L"\\probe_helper.exe", probe);
    const scoped_environment report(L"KS_PROBE_REPORT", root_ / L"report");
    unique_file guard(::CreateFileW(probe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(guard);

    DWORD write_error = 0;
    DWORD delete_error = 0;
    hand_off_settings settings;
    settings.before_start = [&](const std::wstring& path) {
        const unique_file writer(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
        write_error = writer ? ERROR_SUCCESS : ::GetLastError();
        if (::DeleteFileW(path.c_str())) {
            delete_error = ERROR_SUCCESS;
        } else {
            delete_error = ::GetLastError();
        }
    };
    unpacked_helper helper = helper_at(probe, std::move(guard));
    EXPECT_TRUE(start_removal_helper(helper, 0, false, settings));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), write_error);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), delete_error);
    EXPECT_EQ(sizeof(hand_off_block), read_file(root_ / L"report.block").size());
}

std::wstring path_of_length(std::size_t length)
{
    std::wstring path = L"C:\\";
    while (path.size() < length) {
        path += static_cast<wchar_t>(L'a' + path.size() % 26);
    }
    return path;
}

// A cut path could name another file, which the helper would delete with administrator rights: a path
// past 259 units is refused before anything is unpacked or started. (Wine starts no program from so
// deep a path, so the path is given.)
TEST_F(hand_off_test, uninstaller_path_past_259_units_is_not_handed_off)
{
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    hand_off_settings settings;
    settings.uninstaller_path = path_of_length(MAX_PATH);
    EXPECT_FALSE(launch_self_removal(packed.rdbuf()->data(), packed.rdbuf()->size(), 1, false, settings));
    EXPECT_TRUE(helper_files().empty());

    const std::wstring probe = tmp() + L"\\probe.exe";
    copy_program(test_program_folder() + L"\\probe_helper.exe", probe);
    const std::wstring report = root_ / L"report";
    const scoped_environment report_variable(L"KS_PROBE_REPORT", report);
    unpacked_helper helper = helper_at(probe);
    EXPECT_FALSE(start_removal_helper(helper, 1, false, settings));
    EXPECT_FALSE(path_exists(report + L".block"));

    // One unit less fits, and is handed over whole.
    settings.uninstaller_path = path_of_length(MAX_PATH - 1);
    ASSERT_TRUE(start_removal_helper(helper, 1, false, settings));
    const hand_off_block block = probe_block(report);
    EXPECT_TRUE(std::wstring(block.uninstaller_path) == settings.uninstaller_path);
}

TEST(hand_off_paths, only_whole_paths_fit_the_block)
{
    const struct {
        std::size_t length;
        bool fits;
    } cases[] = {{0, false}, {3, true}, {259, true}, {260, false}, {300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(c.fits, fits_hand_off_block(std::wstring(c.length, L'a')));
    }
}

TEST_F(hand_off_test, bad_helper_data_leaves_nothing)
{
    const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
    std::string damaged(packed.rdbuf()->data(), packed.rdbuf()->size());
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
    const std::string truncated = damaged.substr(0, damaged.size() / 3);
    // Unpacked and written whole, but no program: its start fails.
    const std::string not_a_program = bzip2_packed("not a program");

    const struct {
        const char* name;
        const char* data;
        std::size_t size;
    } cases[] = {
        {"damaged", damaged.data(), damaged.size()},
        {"truncated", truncated.data(), truncated.size()},
        {"empty", truncated.data(), 0},
        {"not a program", not_a_program.data(), not_a_program.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(launch_self_removal(c.data, c.size, 2, false));
        EXPECT_TRUE(helper_files().empty());
    }
}

TEST(hand_off_block_test, path_is_cut_to_259_units_and_zero_filled)
{
    const struct {
        std::size_t length;
        int levels;
        std::uint32_t flags;
    } cases[] = {{10, -1, 0}, {259, 0, hand_off_silent}, {260, 2, hand_off_own_folder}, {300, -1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::wstring path = L"C:\\";
        for (std::size_t at = path.size(); at < c.length; ++at) {
            path += static_cast<wchar_t>(L'a' + at % 26);
        }
        const hand_off_block block =
            make_hand_off_block(LongToHandle(0x1234), path, c.levels, LongToHandle(0x5678), c.flags);
        EXPECT_EQ(0x1234, block.uninstaller_process);
        EXPECT_EQ(c.levels, block.folder_levels);
        EXPECT_EQ(0x5678, block.confirmation_event);
        EXPECT_EQ(c.flags, block.flags);
        const std::size_t kept = std::min<std::size_t>(c.length, 259);
        EXPECT_TRUE(std::wstring(block.uninstaller_path, kept) == path.substr(0, kept));
        for (std::size_t at = kept; at < 260; ++at) {
            ASSERT_EQ(L'\0', block.uninstaller_path[at]) << at;
        }
    }
}

TEST_F(hand_off_test, helper_that_cannot_start_gives_false_at_once)
{
    const std::wstring not_a_program = tmp() + L"\\ks-bad00.tmp";
    write_file(not_a_program, "not a program");
    unpacked_helper helper = helper_at(not_a_program);
    const ULONGLONG started = ::GetTickCount64();
    EXPECT_FALSE(start_removal_helper(helper, 1, false));
    EXPECT_LT(::GetTickCount64() - started, 5000u);
}

// The helper inherits this process's handle, the mapping and the event, and nothing else this process
// would let a child inherit; it starts in the system folder with the mapping's handle value as its
// command line, and the block tells it the count, the path, the event and how it is to run.
TEST_F(hand_off_test, confirmed_hand_off_passes_the_block_through_inherited_handles_only)
{
    const std::wstring probe = tmp() + L"\\probe.exe";
    copy_program(test_program_folder() + L"\\probe_helper.exe", probe);
    const std::wstring report = root_ / L"report";
    const scoped_environment report_variable(L"KS_PROBE_REPORT", report);
    // An object this process lets its children inherit, marked so that the probe can tell it from one
    // of its own under the same value.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const unique_handle foreign(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0, 4096, nullptr));
    ASSERT_TRUE(foreign);
    {
        const unique_view view(::MapViewOfFile(foreign.get(), FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_TRUE(view);
        std::memcpy(view.get(), "foreign mapping", sizeof "foreign mapping");
    }
    const scoped_environment foreign_variable(L"KS_PROBE_FOREIGN_HANDLE",
                                              std::to_wstring(HandleToULong(foreign.get())));
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetSystemWindowsDirectoryW(windows, MAX_PATH));

    const struct {
        int levels;
        bool silent;
        bool own_folder;
        std::uint32_t flags;
    } cases[] = {{-1, false, false, 0}, {0, true, false, hand_off_silent}, {7, true, true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        unpacked_helper helper = helper_at(probe);
        if (c.own_folder) {
            helper.folder = tmp();
        }
        ASSERT_TRUE(start_removal_helper(helper, c.levels, c.silent));
        const hand_off_block block = probe_block(report);
        EXPECT_EQ(c.levels, block.folder_levels);
        EXPECT_EQ(c.flags, block.flags);
        EXPECT_NE(0, block.confirmation_event);
        EXPECT_TRUE(std::wstring(block.uninstaller_path) == test_program_folder() + L"\\self_removal_tests.exe");

        const std::vector<std::wstring> lines = probe_report_lines(report);
        ASSERT_EQ(6u, lines.size());
        const std::wstring program = quoted(probe) + L" ";
        ASSERT_TRUE(lines[0].substr(0, program.size()) == program) << utf8(lines[0]);
        const std::wstring handle_value = lines[0].substr(program.size());
        EXPECT_TRUE(!handle_value.empty() && handle_value.find_first_not_of(L"0123456789") == std::wstring::npos)
            << utf8(lines[0]);
        EXPECT_TRUE(lower(lines[1]) == lower(std::wstring(windows) + L"\\system32")) << utf8(lines[1]);
        // The uninstaller's process, handed over with no more access than waiting for its end needs.
        EXPECT_EQ(std::to_wstring(::GetCurrentProcessId()) + L" 00100000", lines[2]);
        EXPECT_EQ(L"not inherited", lines[4]);
    }
}

} // namespace
} // namespace ks::test
