/*
 * Runs the removal engine over uninstall logs and checks what is left on the disk and in the
 * registry. The engine walks the entries from the last to the first and empties the list; it
 * returns whether the walk succeeded and counts the folder levels that stay because the running
 * program lies in them. Most tests build the log in memory and call the engine in this process,
 * some with a registry sandbox. The last fixture instead starts a runner program from inside the
 * folders to be removed, and passes the log and the result through files.
 */
#include "uninstall/removal_engine.h"

#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "product/product_identity.h"
#include "support/path_link.h"
#include "support/path_spellings.h"
#include "support/registry_sandbox.h"
#include "support/scoped_application_code.h"
#include "support/started_program.h"
#include "support/temp_folder.h"
#include "uninstall/uninstall_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using ks::log_entry;
using ks::uninstall_log;
using ks::test::lower;
using ks::test::path_exists;
using ks::test::registry_sandbox;
using ks::test::temp_folder;
using ks::test::with_slashes;

// This has to be the key that the engine derives from the application code set by the fixture; the
// registration entry itself names no key.
const std::wstring product_subkey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel 6";

std::string utf8(const std::wstring& text)
{
    return ks::narrow(text, CP_UTF8);
}

log_entry folder_entry(const std::wstring& path)
{
    return {ks::entry_folder, 0, true, path};
}

// The sub-kind comes before the type here, the other way round from log_entry. The defaults give a
// file that is deleted under both choices about private parameters.
log_entry file_entry(const std::wstring& path, int sub_kind = 0, int type = 1)
{
    return {type, sub_kind, true, path};
}

log_entry registration_entry()
{
    return {ks::entry_registration, 0, true, L""};
}

class removal_engine_test : public ::testing::Test {
protected:
    // The engine finds the registry key through this code, so it has to be set before a log with a
    // registration entry is walked.
    ks::test::scoped_application_code application_code{ks::uninstaller_application_code};

    // Runs the engine and checks that it consumed every entry.
    bool remove(uninstall_log& log, bool keep_private_parameters, int& count)
    {
        // With -1 as the start value, an engine that never writes the count cannot pass for one
        // that counted 0.
        count = -1;
        const bool result = ks::remove_entries(log, keep_private_parameters, count);
        EXPECT_TRUE(log.entries.empty());
        return result;
    }

    temp_folder folder;
};

TEST_F(removal_engine_test, empty_list)
{
    uninstall_log log;
    int count = -1;
    EXPECT_TRUE(remove(log, false, count));
    EXPECT_EQ(count, 0);
}

// Listed folder first, contents after: the walk from the end removes the contents first.
TEST_F(removal_engine_test, contents_go_before_their_folder)
{
    const std::wstring f = folder / L"F";
    ks::test::make_folders(f + L"\\Sub");
    ks::test::write_file(f + L"\\Sub\\a.txt", "a");
    ks::test::write_file(f + L"\\b.txt", "b");
    uninstall_log log;
    log.install_title = L"title";
    // The walk takes b.txt, then Sub\a.txt, then Sub, then F. From the front, F and Sub would be
    // met while still full and would stay.
    log.entries = {folder_entry(f), folder_entry(f + L"\\Sub"), file_entry(f + L"\\Sub\\a.txt"),
                   file_entry(f + L"\\b.txt")};
    int count = -1;
    EXPECT_TRUE(remove(log, false, count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(path_exists(f));
    // The walk uses up the entries and leaves the title of the log alone.
    EXPECT_EQ(log.install_title, L"title");
}

TEST_F(removal_engine_test, folders_are_removed_only_when_empty)
{
    const std::wstring f = folder / L"F";
    ks::test::make_folders(f);
    ks::test::write_file(f + L"\\unlisted.txt", "u");
    uninstall_log log;
    // One folder still holds a file and the other does not exist; neither makes the result false,
    // unlike a missing file.
    log.entries = {folder_entry(f), folder_entry(folder / L"never there")};
    int count = -1;
    EXPECT_TRUE(remove(log, false, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ks::test::read_file(f + L"\\unlisted.txt"), "u");
}

TEST_F(removal_engine_test, kept_and_private_files)
{
    struct row {
        int type;
        int sub_kind;
        bool keep_private_parameters;
        bool deleted;
    };
    // Sub-kind 2 is kept under both choices and 3 only while private parameters are kept. The
    // other values, among them -1, 4 and 254, are deleted, so an unfamiliar sub-kind does not
    // protect a file.
    const row rows[] = {
        {1, 0, false, true}, {1, 0, true, true},  {2, -1, false, true}, {3, 1, true, true}, {1, 2, false, false},
        {4, 2, true, false}, {3, 3, false, true}, {3, 3, true, false},  {1, 4, true, true}, {4, 254, true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("type " + std::to_string(r.type) + ", sub-kind " + std::to_string(r.sub_kind) +
                     (r.keep_private_parameters ? ", keeping" : ", not keeping") + " private parameters");
        const std::wstring sub = folder / L"Settings";
        ks::test::make_folders(sub);
        ks::test::write_file(sub + L"\\file.ini", "x");
        uninstall_log log;
        // The folder is listed first and so met last. It goes when its file went and stays when
        // the file was kept, and neither outcome changes the result or the count.
        log.entries = {folder_entry(sub), file_entry(sub + L"\\file.ini", r.sub_kind, r.type)};
        int count = -1;
        EXPECT_TRUE(remove(log, r.keep_private_parameters, count));
        EXPECT_EQ(count, 0);
        EXPECT_EQ(path_exists(sub + L"\\file.ini"), !r.deleted);
        EXPECT_EQ(path_exists(sub), !r.deleted);
        // A kept file is still there at this point, and the next row must start from a fresh
        // folder.
        ks::test::delete_tree(sub);
    }
}

TEST_F(removal_engine_test, read_only_files_are_deleted)
{
    const std::wstring file = folder / L"read-only.dll";
    ks::test::write_file(file, "r");
    // DeleteFileW refuses a read-only file, so a successful removal shows that the engine deals
    // with the attribute.
    ASSERT_TRUE(
        ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    uninstall_log log;
    log.entries = {file_entry(file)};
    int count = -1;
    EXPECT_TRUE(remove(log, false, count));
    EXPECT_FALSE(path_exists(file));
}

TEST_F(removal_engine_test, a_missing_file_fails_the_result_but_not_the_walk)
{
    const std::wstring present = folder / L"present.txt";
    ks::test::write_file(present, "p");
    uninstall_log log;
    // The inert entry is met first, then the missing file and at last present.txt, whose removal
    // shows that the failure did not stop the walk.
    log.entries = {file_entry(present), file_entry(folder / L"gone.txt"), {ks::entry_inert, 0, true, L""}};
    int count = -1;
    EXPECT_FALSE(remove(log, false, count));
    EXPECT_FALSE(path_exists(present));
}

TEST_F(removal_engine_test, a_file_in_use_fails_the_result)
{
    const std::wstring busy = folder / L"busy.dll";
    ks::test::write_file(busy, "b");
    // A share mode of 0 shuts out other opens, including one for deletion, while this handle
    // lives. The handle is local, so it closes before the fixture's folder is cleared away.
    const ks::unique_file open(::CreateFileW(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open);
    uninstall_log log;
    log.entries = {file_entry(busy)};
    int count = -1;
    EXPECT_FALSE(remove(log, false, count));
    EXPECT_TRUE(path_exists(busy));
}

// The current folder of this process for one scope.
class scoped_current_folder {
public:
    explicit scoped_current_folder(const std::wstring& folder)
    {
        ::GetCurrentDirectoryW(MAX_PATH, previous_);
        // The old folder has to be read before this change, as the destructor goes back to it.
        EXPECT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    }
    // Windows does not remove a folder that is a process's current one. As a local of the test,
    // this object ends before the fixture's temporary folder does.
    ~scoped_current_folder() { ::SetCurrentDirectoryW(previous_); }
    // A copy would set the current folder back a second time, possibly in the middle of another
    // scope.
    scoped_current_folder(const scoped_current_folder&) = delete;
    scoped_current_folder& operator=(const scoped_current_folder&) = delete;

private:
    wchar_t previous_[MAX_PATH] = {};
};

// Paths that do not name one place by themselves would be deleted wherever the current folder, the
// current drive or the device names make them lead; here each leads to a real file, which stays.
TEST_F(removal_engine_test, entries_that_name_no_single_place_are_left)
{
    const std::wstring victim = folder / L"victim.txt";
    const std::wstring empty = folder / L"Empty";
    ks::test::make_folders(folder / L"Sub");
    ks::test::make_folders(empty);
    // For a folder C:\T\x these are C: and \T\x. The rows built from them, C:victim.txt and
    // \T\x\victim.txt, reach the victim only through the current folder or drive, which the next
    // object sets.
    const std::wstring drive = folder.path().substr(0, 2);
    const std::wstring rooted = folder.path().substr(2);
    const scoped_current_folder current(folder.path());
    const struct {
        const char* name;
        std::wstring path;
    } rows[] = {
        {"relative", L"victim.txt"},
        {"relative through a folder", L"Sub\\..\\victim.txt"},
        {"drive-relative", drive + L"victim.txt"},
        {"rooted without a drive", rooted + L"\\victim.txt"},
        {"climbing out", folder / L"Sub\\..\\victim.txt"},
        {"climbing out with slashes", with_slashes(folder / L"Sub/../victim.txt")},
        {"dot", folder / L".\\victim.txt"},
        {"raw", L"\\\\?\\" + victim},
        {"device", L"\\\\.\\" + victim},
        {"raw with slashes", with_slashes(L"\\\\?\\" + victim)},
        {"object manager", L"\\??\\" + victim},
    };
    const std::wstring listed = folder / L"listed.txt";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Written anew for each row, so that a victim lost in one row does not spoil the next;
        // listed.txt is removed by each successful round and has to come back.
        ks::test::write_file(victim, "v");
        ks::test::write_file(listed, "l");
        uninstall_log log;
        // listed.txt stands first and is therefore met last, after the three entries that must be
        // refused. The refused file makes the result false, while the two refused folders have no
        // part in it.
        log.entries = {file_entry(listed), file_entry(row.path), folder_entry(folder / L"Sub\\..\\Empty"),
                       folder_entry(L"Empty")};
        int count = -1;
        EXPECT_FALSE(remove(log, false, count));
        EXPECT_EQ(count, 0);
        EXPECT_EQ(ks::test::read_file(victim), "v");
        EXPECT_TRUE(path_exists(empty));
        // The walk goes on past them.
        EXPECT_FALSE(path_exists(listed));
    }
    // Folders left for this reason do not touch the result.
    uninstall_log log;
    log.entries = {folder_entry(L"Empty"), folder_entry(folder / L"Sub\\..\\Empty")};
    int count = -1;
    EXPECT_TRUE(remove(log, false, count));
    EXPECT_TRUE(path_exists(empty));
}

// A program of the user turns a listed folder it can change into a link to another folder while the
// dialog is open: nothing there is deleted, no attribute changes, and the rest of the log is removed.
TEST_F(removal_engine_test, a_listed_folder_turned_into_a_link_keeps_everything_it_leads_to)
{
    const temp_folder elsewhere;
    ks::test::make_folders(elsewhere / L"Deeper\\Empty");
    ks::test::write_file(elsewhere / L"settings.ini", "the user's settings");
    ks::test::write_file(elsewhere / L"locked.ini", "read-only");
    ASSERT_TRUE(::SetFileAttributesW((elsewhere / L"locked.ini").c_str(), FILE_ATTRIBUTE_READONLY));
    // Kept for comparison after the walk: an engine that cleared the read-only attribute before
    // noticing the link would leave the file in place but changed.
    const DWORD locked_attributes = ::GetFileAttributesW((elsewhere / L"locked.ini").c_str());
    ASSERT_NE(locked_attributes & FILE_ATTRIBUTE_READONLY, 0u);
    ks::test::write_file(elsewhere / L"Deeper\\notes.txt", "notes");
    ks::test::write_file(elsewhere / L"target.cfg", "target");

    const std::wstring app = folder / L"App";
    const std::wstring data = app + L"\\Data";
    ks::test::make_folders(app + L"\\Bin");
    ks::test::write_file(app + L"\\Bin\\app.dll", "a");
    ks::test::write_file(app + L"\\readme.txt", "r");
    // The link stands where the log lists an ordinary folder, so Data\settings.ini in the log
    // leads to settings.ini in the other folder.
    const ks::test::path_link data_link(data, elsewhere.path());
    ASSERT_TRUE(data_link.made());
    // Here the listed file is itself the link, while the entries below Data pass through one on
    // their way.
    const ks::test::path_link file_link(app + L"\\linked.cfg", elsewhere / L"target.cfg");
    ASSERT_TRUE(file_link.made());

    uninstall_log log;
    // The walk starts with readme.txt and reaches Bin after the entries below Data, so the removal
    // of Bin shows that refusals do not end it. App cannot go, because Data is still in it. The
    // false result comes from the files that were left, not from the folders.
    log.entries = {folder_entry(app),
                   folder_entry(app + L"\\Bin"),
                   file_entry(app + L"\\Bin\\app.dll"),
                   folder_entry(data),
                   folder_entry(data + L"\\Deeper"),
                   folder_entry(data + L"\\Deeper\\Empty"),
                   file_entry(data + L"\\Deeper\\notes.txt"),
                   file_entry(data + L"\\settings.ini"),
                   file_entry(data + L"\\locked.ini"),
                   file_entry(app + L"\\linked.cfg"),
                   file_entry(app + L"\\readme.txt")};
    int count = -1;
    EXPECT_FALSE(remove(log, false, count));
    EXPECT_EQ(count, 0);

    EXPECT_FALSE(path_exists(app + L"\\Bin"));
    EXPECT_FALSE(path_exists(app + L"\\readme.txt"));
    EXPECT_EQ(ks::test::read_file(elsewhere / L"settings.ini"), "the user's settings");
    EXPECT_EQ(ks::test::read_file(elsewhere / L"locked.ini"), "read-only");
    EXPECT_EQ(::GetFileAttributesW((elsewhere / L"locked.ini").c_str()), locked_attributes);
    EXPECT_EQ(ks::test::read_file(elsewhere / L"Deeper\\notes.txt"), "notes");
    EXPECT_TRUE(path_exists(elsewhere / L"Deeper\\Empty"));
    EXPECT_EQ(ks::test::read_file(elsewhere / L"target.cfg"), "target");
    // The link has to stay as well, and not only what it leads to.
    EXPECT_TRUE(path_exists(data));
    ::SetFileAttributesW((elsewhere / L"locked.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file entry that names a folder, and a folder entry that names a file, stay as they are.
TEST_F(removal_engine_test, each_kind_of_entry_acts_only_on_its_kind)
{
    ks::test::make_folders(folder / L"Empty");
    ks::test::write_file(folder / L"file.txt", "f");
    uninstall_log log;
    log.entries = {folder_entry(folder / L"file.txt")};
    int count = -1;
    // The two mismatches are judged differently: a folder entry that names a file leaves the
    // result true, whereas a file entry that names a folder makes it false.
    EXPECT_TRUE(remove(log, false, count));
    // The first walk emptied the list, so the same log can be filled again.
    log.entries = {file_entry(folder / L"Empty")};
    EXPECT_FALSE(remove(log, false, count));
    EXPECT_TRUE(path_exists(folder / L"Empty"));
    EXPECT_EQ(ks::test::read_file(folder / L"file.txt"), "f");
}

class registration_test : public removal_engine_test {
protected:
    registry_sandbox sandbox{{product_subkey}};

    void fill_product_subkey()
    {
        registry_sandbox::set_text(product_subkey, L"UninstallString", L"C:\\P\\App\\Uninstall.exe");
        registry_sandbox::set_dword(product_subkey, L"KsLanguage", 1);
        // Two levels below the key and a second branch beside them make the deletion recursive;
        // the plain registry call refuses a key that still has subkeys.
        registry_sandbox::set_text(product_subkey + L"\\Deeper\\Deepest", L"x", L"y");
        registry_sandbox::set_dword(product_subkey + L"\\Other", L"n", 7);
    }
};

TEST_F(registration_test, deletes_the_product_subkey_with_its_contents)
{
    // The neighbour's name begins with the product's whole name, so a deletion that went by prefix
    // would take it too.
    const registry_sandbox neighbour{{product_subkey + L" Other"}};
    fill_product_subkey();
    registry_sandbox::set_text(product_subkey + L" Other", L"x", L"y");
    uninstall_log log;
    log.entries = {registration_entry()};
    int count = -1;
    EXPECT_TRUE(remove(log, false, count));
    EXPECT_FALSE(registry_sandbox::key_exists(product_subkey));
    EXPECT_TRUE(registry_sandbox::key_exists(ks::uninstall_key_path));
    EXPECT_TRUE(registry_sandbox::key_exists(product_subkey + L" Other"));
}

TEST_F(registration_test, a_second_registration_entry_fails)
{
    fill_product_subkey();
    const std::wstring file = folder / L"a.txt";
    ks::test::write_file(file, "a");
    uninstall_log log;
    // The last registration entry is met first and deletes the key, then the file goes, and the
    // first entry finds no key left and makes the result false.
    log.entries = {registration_entry(), file_entry(file), registration_entry()};
    int count = -1;
    EXPECT_FALSE(remove(log, false, count));
    EXPECT_FALSE(registry_sandbox::key_exists(product_subkey));
    EXPECT_FALSE(path_exists(file));
}

TEST_F(registration_test, a_subkey_that_cannot_be_deleted_fails)
{
    fill_product_subkey();
    // The deepest key resists deletion, so Deeper still has a child and must remain whatever else
    // of the key has gone.
    registry_sandbox::deny_all_access(product_subkey + L"\\Deeper\\Deepest");
    uninstall_log log;
    log.entries = {registration_entry()};
    int count = -1;
    EXPECT_FALSE(remove(log, false, count));
    EXPECT_TRUE(registry_sandbox::key_exists(product_subkey + L"\\Deeper"));
}

// Gives one key (not the keys below it) an empty access list for one scope, and puts its own access
// list back at the end.
class key_without_access {
public:
    explicit key_without_access(const std::wstring& subkey) : subkey_(subkey)
    {
        ks::unique_hkey key;
        // Just the rights to read the access list and to replace it are asked for.
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey_.c_str(), 0, READ_CONTROL | WRITE_DAC, key.put()) !=
            ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot open the key's access list";
            return;
        }
        // The first call passes no buffer and only reports the size needed; the second one fills
        // it.
        DWORD size = 0;
        ::RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
        saved_.resize(size);
        if (size == 0 ||
            ::RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot read the key's access list";
            // An empty saved_ tells the destructor that there is nothing to put back. The
            // constructor leaves here before the key is changed, so the key is not left closed
            // without a way back.
            saved_.clear();
            return;
        }
        // A list without entries grants access to nobody, whereas a null list would grant it to
        // everyone. The first TRUE below says that a list is present.
        ACL empty{};
        ::InitializeAcl(&empty, sizeof(empty), ACL_REVISION);
        SECURITY_DESCRIPTOR denied{};
        ::InitializeSecurityDescriptor(&denied, SECURITY_DESCRIPTOR_REVISION);
        ::SetSecurityDescriptorDacl(&denied, TRUE, &empty, FALSE);
        EXPECT_EQ(ERROR_SUCCESS, ::RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, &denied));
    }

    ~key_without_access()
    {
        if (saved_.empty()) {
            return;
        }
        // Whoever owns a key may still change its access list.
        ks::unique_hkey key;
        // Ownership by itself grants reading and changing the access list and no more, so asking
        // for a wider right would be refused while the empty list is in force.
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey_.c_str(), 0, WRITE_DAC, key.put()) == ERROR_SUCCESS) {
            ::RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, saved_.data());
        }
    }

    // A copy would put the old access list back while the original scope still counts on the empty
    // one.
    key_without_access(const key_without_access&) = delete;
    key_without_access& operator=(const key_without_access&) = delete;

private:
    std::wstring subkey_;
    // The descriptor in the self-contained form that RegGetKeySecurity writes, so it can be handed
    // back as it is; empty when it could not be read.
    std::vector<BYTE> saved_;
};

TEST_F(registration_test, an_uninstall_key_that_cannot_be_opened_fails_and_the_walk_goes_on)
{
    fill_product_subkey();
    const std::wstring before = folder / L"before.txt";
    const std::wstring after = folder / L"after.txt";
    ks::test::write_file(before, "b");
    ks::test::write_file(after, "a");
    uninstall_log log;
    // The names follow the list, but the walk runs the other way: after.txt goes first, the
    // registration entry fails, and the removal of before.txt shows that the walk went on.
    log.entries = {file_entry(before), registration_entry(), file_entry(after)};
    int count = -1;
    // Starts as true, so the later check for false can pass only on what the engine returned.
    bool result = true;
    {
        // The inner block ends the denial before the last check, which opens this same key with
        // full access.
        const key_without_access denied(ks::uninstall_key_path);
        ks::unique_hkey probe;
        // Shows that the denial really holds for this process. Otherwise the engine could open the
        // key, and its success would be mistaken for a wrong result.
        ASSERT_EQ(ERROR_ACCESS_DENIED,
                  ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ks::uninstall_key_path, 0, KEY_ALL_ACCESS, probe.put()));
        result = remove(log, false, count);
    }
    EXPECT_FALSE(result);
    EXPECT_FALSE(path_exists(before));
    EXPECT_FALSE(path_exists(after));
    EXPECT_TRUE(registry_sandbox::key_exists(product_subkey + L"\\Deeper\\Deepest"));
    // The key's own access list is back.
    ks::unique_hkey key;
    EXPECT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ks::uninstall_key_path, 0, KEY_ALL_ACCESS, key.put()));
}

TEST_F(registration_test, the_key_comes_from_the_application_code)
{
    const std::wstring other = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Drisket";
    registry_sandbox other_sandbox{{other}};
    fill_product_subkey();
    registry_sandbox::set_text(other, L"x", L"y");
    // This replaces the code that the fixture set, so the engine must look it up during the walk.
    // With 1537 the key to go is Drisket, and Tavrel 6 has to stay untouched.
    ks::set_application_code(1537);
    uninstall_log log;
    log.entries = {registration_entry()};
    int count = -1;
    EXPECT_TRUE(remove(log, false, count));
    EXPECT_FALSE(registry_sandbox::key_exists(other));
    EXPECT_TRUE(registry_sandbox::key_exists(product_subkey));
}

// The engine run from a copy placed in the installation folder, so that the running executable
// really lies in the folder chain it removes.
class own_folder_test : public ::testing::Test {
protected:
    struct outcome {
        // None of these defaults equals an expected value, so a run that could not start or report
        // also fails the checks of its caller.
        int result = -1;
        int count = -99;
        int entries = -1;
    };

    own_folder_test()
    {
        ks::test::make_folders(app);
        ks::test::make_folders(other);
        // This file keeps Other from being empty, so its removal fails for a reason that has
        // nothing to do with the running program.
        ks::test::write_file(other + L"\\kept.txt", "k");
        runner = app + L"\\Uninstall.exe";
        const std::wstring built = ks::test::test_program_folder() + L"\\ks_removal_runner.exe";
        if (!::CopyFileW(built.c_str(), runner.c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy " << utf8(built);
        }
        ks::test::write_file(app + L"\\data.txt", "d");
    }

    outcome run(const std::vector<std::wstring>& log_lines)
    {
        std::string text = "//Uninstall Log File v1\r\n";
        for (const std::wstring& line : log_lines) {
            text += ks::narrow(line, 1252) + "\r\n";
        }
        const std::wstring log_path = folder / L"Uninstall.ulog";
        // A result left by an earlier run is deleted before the start. A runner that ends without
        // writing one is then reported, and old numbers are not read in its place.
        const std::wstring result_path = folder / L"result.txt";
        ks::test::write_file(log_path, text);
        ::DeleteFileW(result_path.c_str());

        const ks::test::started_program program(ks::test::program_start(
            ks::test::quoted(runner) + L" " + ks::test::quoted(log_path) + L" 0 " + ks::test::quoted(result_path)));
        if (!program) {
            ADD_FAILURE() << "cannot start the runner: " << program.start_error();
            return {};
        }
        // A runner that hangs costs at most 30 seconds and then yields the default outcome.
        if (!program.wait_for_exit(30000)) {
            ADD_FAILURE() << "the runner did not end";
            return {};
        }
        outcome o;
        const std::string written = ks::test::read_file(result_path);
        // sscanf returns how many numbers it stored. Fewer than 3 means a missing or incomplete
        // result, and the fields not reached keep their defaults.
        if (std::sscanf(written.c_str(), "result=%d\ncount=%d\nentries=%d", &o.result, &o.count, &o.entries) != 3) {
            ADD_FAILURE() << "no result from the runner: '" << written << "'";
        }
        return o;
    }

    temp_folder folder;
    // p needs folder and app needs p, so these members have to stay in this order. runner is
    // filled in the constructor's body, once app exists.
    const std::wstring p = folder / L"P";
    const std::wstring app = p + L"\\App";
    const std::wstring other = folder / L"Other";
    std::wstring runner;
};

TEST_F(own_folder_test, counts_the_levels_that_hold_the_running_program)
{
    struct row {
        const char* name;
        std::vector<std::wstring> lines;
        int count;
    };
    const row rows[] = {
        {"as written", {L"1:000:1 -- " + p, L"2:000:1 -- " + app, L"3:100:1 -- " + app + L"\\data.txt"}, 2},
        {"other case and trailing separator",
         {L"1:000:1 -- " + lower(p) + L"\\", L"2:000:1 -- " + lower(app) + L"\\", L"3:100:1 -- " + app + L"\\data.txt"},
         2},
        {"forward slashes",
         {L"1:000:1 -- " + with_slashes(p), L"2:000:1 -- " + with_slashes(app) + L"/",
          L"3:100:1 -- " + app + L"\\data.txt"},
         2},
        {"another folder failing first", {L"1:000:1 -- " + p, L"2:000:1 -- " + app, L"3:000:1 -- " + other}, 2},
        {"another folder failing between them", {L"1:000:1 -- " + p, L"2:000:1 -- " + other, L"3:000:1 -- " + app}, 2},
        // Walked upward from the outer folder: the outer one fails before the cursor reaches it.
        {"outer folder walked first", {L"1:000:1 -- " + app, L"2:000:1 -- " + p}, 1},
        {"only the outer folder", {L"1:000:1 -- " + p}, 0},
        {"the program's folder only", {L"1:000:1 -- " + app}, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Rows that list data.txt delete it. If it were not written again, a later row would find
        // it missing and its result would be 0.
        ks::test::write_file(app + L"\\data.txt", "d");
        const outcome o = run(r.lines);
        // The folders that stay do not make the result false; only the count tells of them.
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.count, r.count);
        EXPECT_EQ(o.entries, 0);
        // No row lists the runner itself, so it has to be there for the next one.
        EXPECT_TRUE(path_exists(runner));
    }
}

TEST_F(own_folder_test, removes_what_does_not_hold_it)
{
    ks::test::make_folders(p + L"\\Data");
    ks::test::write_file(p + L"\\Data\\x.txt", "x");
    // Data lies inside P but does not hold the runner. Its file is met before it, so it is empty
    // when its turn comes and goes. App and P then fail in that order, which gives the count of 2.
    const outcome o = run({L"1:000:1 -- " + p, L"2:000:1 -- " + app, L"3:000:1 -- " + p + L"\\Data",
                           L"4:100:1 -- " + p + L"\\Data\\x.txt", L"5:100:1 -- " + app + L"\\data.txt"});
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.count, 2);
    EXPECT_FALSE(path_exists(p + L"\\Data"));
    EXPECT_FALSE(path_exists(app + L"\\data.txt"));
    EXPECT_TRUE(path_exists(runner));
}

} // namespace
