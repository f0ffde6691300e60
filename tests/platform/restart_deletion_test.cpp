/*
 * Checks who may change a file or folder according to its security descriptor, and how a place is
 * put on the list of deletions for the next restart. Descriptors come from SDDL text, from access
 * lists assembled byte by byte, or from real files, and whatever cannot be read or understood has
 * to count as changeable by others. The restart tests work on the machine's real pending list, so
 * they hold an object that saves the list first and puts it back at the end.
 */
#include "platform/restart_deletion.h"

#include "platform/path_identity.h"
#include "platform/unique_handle.h"
#include "support/file_tree.h"
#include "support/started_program.h"
#include "support/temp_folder.h"
#include "support/wine_paths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ks::unique_file;
using ks::unique_hkey;
using ks::unique_hlocal;

// --- Descriptors written as text ---------------------------------------------------------------------

const std::wstring trusted_installer = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// An ordinary account's SID, neither the system nor a built-in group; a place it owns or may write
// to counts as changeable by others.
const std::wstring user = L"S-1-5-21-1004336348-1177238915-682003330-1001";
// A folder of installed programs: the system, the administrators and TrustedInstaller may change it;
// users and application packages may read and run; creators own what they create inside. The users'
// entry for the folder itself comes after.
const std::wstring programs_entries = L"(A;;FA;;;" + trusted_installer + L")(A;CIIO;GA;;;" + trusted_installer +
                                      L")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)"
                                      L"(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;S-1-15-2-1)"
                                      L"(A;OICIIO;GXGR;;;S-1-15-2-1)";
// Inheritable full access for the system and Administrators. Rows add the entry under test to
// this, so a true result comes from that entry or from the owner.
const std::wstring trusted_entries = L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// The conversion allocates the descriptor with LocalAlloc, so the returned unique_hlocal has to
// free it. On failure the result is empty and the test is marked as failed, but the caller still
// has to check before using it.
unique_hlocal descriptor_from_text(const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        ADD_FAILURE() << "the descriptor text does not convert, error " << ::GetLastError();
    }
    return unique_hlocal(descriptor);
}

TEST(others_can_change, descriptors_as_the_system_writes_them)
{
    // The expected answers when the same descriptor is taken as a folder's and as a file's. They
    // differ in one row, the right 0x40, which deletes what a folder holds and means nothing on a
    // file.
    struct row {
        const wchar_t* what;
        std::wstring sddl;
        bool folder;
        bool file;
    };
    // The masks decide most rows. 0x1200a9 is read and run, so it changes nothing; 0x1301bf adds
    // writing, appending and DELETE. 0x110 covers only attributes and extended attributes and is
    // tolerated. Inherit-only entries do not apply to the object itself. A missing access list
    // grants everything, while an empty one grants nothing.
    const row rows[] = {
        {L"programs folder, owner TrustedInstaller",
         L"O:" + trusted_installer + L"G:" + trusted_installer + L"D:PAI" + programs_entries + L"(A;;0x1200a9;;;BU)",
         false, false},
        {L"programs folder, owner Administrators", L"O:BAG:SYD:PAI" + programs_entries + L"(A;;0x1200a9;;;BU)", false,
         false},
        {L"programs folder, owner the system", L"O:SYD:PAI" + programs_entries + L"(A;;0x1200a9;;;BU)", false, false},
        {L"programs folder, users may modify", L"O:BAD:PAI" + programs_entries + L"(A;;0x1301bf;;;BU)", true, true},
        {L"programs folder, users may write", L"O:BAD:PAI" + programs_entries + L"(A;;FW;;;BU)", true, true},
        {L"profile, owner the user", L"O:" + user + L"D:P" + trusted_entries + L"(A;OICI;FA;;;" + user + L")", true,
         true},
        {L"profile, owner Administrators: the user's own SID is not trusted",
         L"O:BAD:P" + trusted_entries + L"(A;OICI;FA;;;" + user + L")", true, true},
        {L"everyone may read", L"O:BAD:" + trusted_entries + L"(A;OICI;FR;;;WD)", false, false},
        {L"everyone may read and run, as generic rights", L"O:BAD:" + trusted_entries + L"(A;;GRGX;;;WD)", false,
         false},
        {L"authenticated users may add files", L"O:BAD:" + trusted_entries + L"(A;;0x2;;;AU)", true, true},
        {L"users may add folders (append to a file)", L"O:BAD:" + trusted_entries + L"(A;;0x4;;;BU)", true, true},
        {L"users may delete what a folder holds", L"O:BAD:" + trusted_entries + L"(A;;0x40;;;BU)", true, false},
        {L"users may write attributes only", L"O:BAD:" + trusted_entries + L"(A;;0x110;;;BU)", false, false},
        {L"users may delete", L"O:BAD:" + trusted_entries + L"(A;;SD;;;BU)", true, true},
        {L"users may change the access list", L"O:BAD:" + trusted_entries + L"(A;;WD;;;BU)", true, true},
        {L"users may take ownership", L"O:BAD:" + trusted_entries + L"(A;;WO;;;BU)", true, true},
        {L"users have generic write", L"O:BAD:" + trusted_entries + L"(A;;GW;;;BU)", true, true},
        {L"everyone has generic all", L"O:BAD:" + trusted_entries + L"(A;;GA;;;WD)", true, true},
        {L"a deny does not save a grant", L"O:BAD:(D;;FA;;;BU)" + trusted_entries + L"(A;;FA;;;BU)", true, true},
        {L"an inherit-only write grant for users", L"O:BAD:" + trusted_entries + L"(A;OICIIO;0x1301bf;;;BU)", false,
         false},
        {L"creator owner applying to the object", L"O:BAD:" + trusted_entries + L"(A;;FA;;;CO)", true, true},
        {L"owner rights applying to the object", L"O:BAD:" + trusted_entries + L"(A;;FA;;;S-1-3-4)", true, true},
        {L"a SID one sub-authority from TrustedInstaller",
         L"O:BAD:" + trusted_entries + L"(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478465)",
         true, true},
        {L"the system's sub-authority under another authority", L"O:BAD:" + trusted_entries + L"(A;;FA;;;S-1-1-18)",
         true, true},
        {L"no access list", L"O:BA", true, true},
        {L"an empty access list", L"O:BAD:", false, false},
        {L"owner a user", L"O:" + user + L"D:" + trusted_entries, true, true},
        {L"owner the users group", L"O:BUD:" + trusted_entries, true, true},
        {L"no owner", L"D:" + trusted_entries, true, true},
        {L"a folder as Wine shows it",
         L"O:S-1-5-21-0-0-0-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)(A;OICI;0x1200a9;;;WD)", true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const unique_hlocal descriptor = descriptor_from_text(r.sddl);
        ASSERT_TRUE(descriptor);
        EXPECT_EQ(ks::others_can_change(descriptor.get(), true), r.folder);
        EXPECT_EQ(ks::others_can_change(descriptor.get(), false), r.file);
    }
}

// --- Access lists built byte by byte, for entries that the descriptor text cannot write ----------------

using bytes = std::vector<BYTE>;

// A SID is its revision, the number of sub-authorities, a six-byte authority (here 5, the NT
// authority) and then four bytes for each sub-authority. The system's is 1, 1, 0, 0, 0, 0, 0, 5,
// 18, 0, 0, 0: 12 bytes. Administrators has two sub-authorities and takes 16.
bytes nt_sid(std::initializer_list<DWORD> sub_authorities)
{
    bytes sid{SID_REVISION, static_cast<BYTE>(sub_authorities.size()), 0, 0, 0, 0, 0, 5};
    for (DWORD sub_authority : sub_authorities) {
        const BYTE* p = reinterpret_cast<const BYTE*>(&sub_authority);
        sid.insert(sid.end(), p, p + sizeof sub_authority);
    }
    return sid;
}
const bytes system_sid = nt_sid({SECURITY_LOCAL_SYSTEM_RID});
const bytes administrators_sid = nt_sid({SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
const bytes users_sid = nt_sid({SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS});

void append_dword(bytes& out, DWORD value)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// An entry: header, mask, what an object kind carries before its SID, the SID, what follows. size_cut
// takes bytes off the end and off the size the header states.
bytes entry(BYTE type, BYTE flags, ACCESS_MASK mask, const bytes& before_sid, const bytes& sid,
            const bytes& after_sid = {}, std::size_t size_cut = 0)
{
    // The two zero bytes after type and flags hold the entry's size, filled in at the end when the
    // length is known.
    bytes out{type, flags, 0, 0};
    append_dword(out, mask);
    out.insert(out.end(), before_sid.begin(), before_sid.end());
    out.insert(out.end(), sid.begin(), sid.end());
    out.insert(out.end(), after_sid.begin(), after_sid.end());
    // A plain entry for the system has 4 header, 4 mask and 12 SID bytes, 20 in all. A cut of 4
    // leaves 16, which the header then states truthfully, while the SID still claims a
    // sub-authority that is no longer there.
    out.resize(out.size() - size_cut);
    const WORD size = static_cast<WORD>(out.size());
    std::memcpy(&out[2], &size, sizeof size);
    return out;
}

bytes allowed(const bytes& sid, ACCESS_MASK mask)
{
    return entry(ACCESS_ALLOWED_ACE_TYPE, 0, mask, {}, sid);
}

// The flags and GUIDs of an object kind.
bytes object_part(bool object_type, bool inherited_object_type)
{
    // The flags always take four bytes, but a GUID is present only when its flag is set, so the
    // SID starts 4, 20 or 36 bytes after the mask. A reader has to work out the offset from the
    // flags.
    bytes out;
    append_dword(out, (object_type ? ACE_OBJECT_TYPE_PRESENT : 0) |
                          (inherited_object_type ? ACE_INHERITED_OBJECT_TYPE_PRESENT : 0));
    // GUIDs whose bytes would read as a SID of the system, were they taken for one.
    const bytes guid{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0, 0, 0, 0, 0};
    // Both GUIDs have the same bytes, so their order does not matter. A reader that took the first
    // GUID for the SID would find the system and wrongly clear an entry meant for users.
    for (int i = 0; i < int(object_type) + int(inherited_object_type); ++i) {
        out.insert(out.end(), guid.begin(), guid.end());
    }
    return out;
}

// A descriptor in absolute form: owner Administrators, the system and Administrators with all access,
// then the entries given.
class built_descriptor {
public:
    // extra_count raises the stated number of entries without adding any bytes, and revision goes
    // into the list header as given. Both are there to build lists that contradict themselves or
    // are of an unknown form.
    explicit built_descriptor(const std::vector<bytes>& entries, WORD extra_count = 0, BYTE revision = ACL_REVISION)
    {
        bytes list(sizeof(ACL), 0);
        const std::vector<bytes> all = [&] {
            std::vector<bytes> with_trusted{allowed(system_sid, FILE_ALL_ACCESS),
                                            allowed(administrators_sid, FILE_ALL_ACCESS)};
            with_trusted.insert(with_trusted.end(), entries.begin(), entries.end());
            return with_trusted;
        }();
        for (const bytes& e : all) {
            list.insert(list.end(), e.begin(), e.end());
        }
        ACL header{};
        header.AclRevision = revision;
        // The stated size is the length of the bytes actually gathered, so an entry that claims
        // more than is left runs past the end of the list.
        header.AclSize = static_cast<WORD>(list.size());
        header.AceCount = static_cast<WORD>(all.size() + extra_count);
        std::memcpy(list.data(), &header, sizeof header);

        // Windows wants an ACL and a SID aligned to four bytes, which a vector of DWORD gives. The
        // length is rounded up to whole DWORDs: the header with the two trusted entries has 8 + 20
        // + 24 = 52 bytes and takes 13.
        acl_.resize((list.size() + 3) / 4);
        std::memcpy(acl_.data(), list.data(), list.size());
        owner_.resize((administrators_sid.size() + 3) / 4);
        std::memcpy(owner_.data(), administrators_sid.data(), administrators_sid.size());
        // Initializing clears the descriptor, so it has to come before the owner and the list are
        // set. The two setters store pointers and copy nothing, which is why acl_ and owner_ must
        // live as long as descriptor_.
        EXPECT_TRUE(::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION));
        EXPECT_TRUE(::SetSecurityDescriptorOwner(&descriptor_, owner_.data(), FALSE));
        EXPECT_TRUE(::SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<ACL*>(acl_.data()), FALSE));
    }
    // A copy would still point into the vectors of the object it was copied from.
    built_descriptor(const built_descriptor&) = delete;
    built_descriptor& operator=(const built_descriptor&) = delete;

    // Not const, because some tests replace the list or the revision through this pointer.
    PSECURITY_DESCRIPTOR get() { return &descriptor_; }

private:
    std::vector<DWORD> acl_;
    std::vector<DWORD> owner_;
    SECURITY_DESCRIPTOR descriptor_{};
};

TEST(others_can_change, entries_of_every_kind_and_entries_that_do_not_fit)
{
    // A type number outside the kinds that Windows defines, so its layout cannot be known.
    constexpr BYTE unknown_kind = 0x30;
    // The defaults describe a well-formed list; only the last two rows of the table change the
    // count or the revision.
    struct row {
        const char* what;
        std::vector<bytes> entries;
        bool expected;
        WORD extra_count = 0;
        BYTE revision = ACL_REVISION;
    };
    // Most grants come in pairs, users and then the system, with the same layout: users must give
    // true and the system false, which shows that the SID was found at the right place. Denials
    // give no one a right, so they are false even for users. Entries of other kinds, or cut short,
    // are true although they ask for little or name the system, because what they grant cannot be
    // told.
    const row rows[] = {
        {"only the trusted ones", {}, false},
        {"an object entry for users",
         {entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, WRITE_DAC, object_part(false, false), users_sid)},
         true},
        {"an object entry for the system",
         {entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, WRITE_DAC, object_part(false, false), system_sid)},
         false},
        {"an object entry with an object type, for users",
         {entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, WRITE_DAC, object_part(true, false), users_sid)},
         true},
        {"an object entry with an object type, for the system",
         {entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, WRITE_DAC, object_part(true, false), system_sid)},
         false},
        {"an object entry with both types, for users",
         {entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, DELETE, object_part(true, true), users_sid)},
         true},
        {"an object entry with both types, for the system",
         {entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, DELETE, object_part(true, true), system_sid)},
         false},
        {"a callback object entry with an inherited type, for users",
         {entry(ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE, 0, GENERIC_ALL, object_part(false, true), users_sid)},
         true},
        {"a callback object entry with an inherited type, for the system",
         {entry(ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE, 0, GENERIC_ALL, object_part(false, true), system_sid)},
         false},
        {"a callback entry with its condition, for users",
         {entry(ACCESS_ALLOWED_CALLBACK_ACE_TYPE, 0, FILE_ALL_ACCESS, {}, users_sid, {'a', 'r', 't', 'x', 1, 2, 3, 4})},
         true},
        {"a callback entry with its condition, for the system",
         {entry(ACCESS_ALLOWED_CALLBACK_ACE_TYPE, 0, FILE_ALL_ACCESS, {}, system_sid,
                {'a', 'r', 't', 'x', 1, 2, 3, 4})},
         false},
        {"an inherit-only object entry for users",
         {entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, INHERIT_ONLY_ACE | CONTAINER_INHERIT_ACE, WRITE_DAC,
                object_part(false, false), users_sid)},
         false},
        {"an object deny for users",
         {entry(ACCESS_DENIED_OBJECT_ACE_TYPE, 0, FILE_ALL_ACCESS, object_part(false, false), users_sid)},
         false},
        {"a callback deny for users",
         {entry(ACCESS_DENIED_CALLBACK_ACE_TYPE, 0, FILE_ALL_ACCESS, {}, users_sid)},
         false},
        {"a compound entry for the system",
         {entry(ACCESS_ALLOWED_COMPOUND_ACE_TYPE, 0, FILE_READ_DATA, {}, system_sid)},
         true},
        {"an entry of an unknown kind", {entry(unknown_kind, 0, FILE_READ_DATA, {}, system_sid)}, true},
        {"an audit entry in the access list", {entry(SYSTEM_AUDIT_ACE_TYPE, 0, FILE_READ_DATA, {}, system_sid)}, true},
        {"a system entry cut short of its SID",
         {entry(ACCESS_ALLOWED_ACE_TYPE, 0, WRITE_OWNER, {}, system_sid, {}, 4)},
         true},
        {"an object entry cut short of its flags",
         {entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, WRITE_OWNER, {}, {}, {})},
         true},
        {"a system entry cut inside its object type",
         {entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, WRITE_OWNER, object_part(true, false), {}, {}, 4)},
         true},
        {"a list that counts one entry more than it holds", {}, true, 1},
        {"a list of an unknown revision", {}, true, 0, 9},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        built_descriptor descriptor(r.entries, r.extra_count, r.revision);
        EXPECT_EQ(ks::others_can_change(descriptor.get(), true), r.expected);
    }
}

TEST(others_can_change, an_entry_whose_size_runs_past_its_list)
{
    // The entry has 20 bytes but states 28. It has to stand last, so that the 8 surplus bytes lie
    // beyond the list and not in a following entry. With its true size it would be harmless, since
    // it only lets the system read.
    bytes last = allowed(system_sid, FILE_READ_DATA);
    const WORD too_long = static_cast<WORD>(last.size() + 8);
    std::memcpy(&last[2], &too_long, sizeof too_long);
    built_descriptor descriptor({last});
    EXPECT_TRUE(ks::others_can_change(descriptor.get(), true));
    EXPECT_TRUE(ks::others_can_change(descriptor.get(), false));
}

// A null access list lets everyone do everything. (Wine turns the text "D:NO_ACCESS_CONTROL" into an
// empty list instead, hence a descriptor built here.)
TEST(others_can_change, a_null_access_list)
{
    built_descriptor descriptor({});
    // The same descriptor first has to pass, so that the change made next is the sole cause of the
    // other answer.
    ASSERT_FALSE(ks::others_can_change(descriptor.get(), true));
    // The list is marked as present but its pointer is null, which is not the same as a list
    // without entries.
    ASSERT_TRUE(::SetSecurityDescriptorDacl(descriptor.get(), TRUE, nullptr, FALSE));
    EXPECT_TRUE(ks::others_can_change(descriptor.get(), true));
    EXPECT_TRUE(ks::others_can_change(descriptor.get(), false));
}

TEST(others_can_change, no_descriptor_or_an_invalid_one)
{
    EXPECT_TRUE(ks::others_can_change(nullptr, true));
    EXPECT_TRUE(ks::others_can_change(nullptr, false));
    built_descriptor descriptor({});
    ASSERT_FALSE(ks::others_can_change(descriptor.get(), true));
    // Only the revision becomes invalid; the owner and the access list stay as they were and would
    // pass by themselves.
    static_cast<SECURITY_DESCRIPTOR*>(descriptor.get())->Revision = 7;
    EXPECT_TRUE(ks::others_can_change(descriptor.get(), true));
}

// --- Real places ---------------------------------------------------------------------------------------

std::vector<BYTE> token_user()
{
    ks::unique_handle token;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
    // The first call has no buffer and fails on purpose, leaving the needed size here. The buffer
    // has to hold more than a TOKEN_USER, because the SID it points to lies behind it in the same
    // block.
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    EXPECT_TRUE(::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size));
    return user;
}

// Wine keeps no access list: every place shows one made from its Unix mode, owned by the user who runs
// the test. Such a place is changeable, and the descriptor is read through the handle of the checked
// open, which holds no right to read it.
TEST(others_can_change_place, a_folder_and_a_file_the_user_owns_are_changeable)
{
    const ks::test::temp_folder folder;
    const std::wstring file = folder / L"kept.dat";
    ks::test::write_file(file, "kept");
    const std::vector<BYTE> user = token_user();
    ASSERT_FALSE(user.empty());
    // Points into the user buffer, which therefore has to stay alive and unchanged through the
    // loop.
    const PSID user_sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;

    for (const std::wstring& path : {folder.path(), file}) {
        SCOPED_TRACE(path);
        unique_file place;
        ASSERT_EQ(ks::open_named_place(path.c_str(), place), static_cast<DWORD>(ERROR_SUCCESS));
        unique_hlocal descriptor;
        ASSERT_EQ(ks::details::read_place_security(place.get(), descriptor), static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_TRUE(descriptor);
        // The owner and the list below are pointers into descriptor and must not be freed or used
        // after it ends.
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        ASSERT_TRUE(::GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted));
        ASSERT_NE(owner, nullptr);
        EXPECT_TRUE(::EqualSid(owner, user_sid));
        BOOL present = FALSE;
        PACL acl = nullptr;
        ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor.get(), &present, &acl, &defaulted));
        EXPECT_TRUE(present);
        EXPECT_NE(acl, nullptr);

        const bool folder_place = path == folder.path();
        EXPECT_TRUE(ks::others_can_change(descriptor.get(), folder_place));
        // The handle has to give the same answer as the descriptor just read through it.
        EXPECT_TRUE(ks::others_can_change_place(place.get(), folder_place));
    }
}

TEST(others_can_change_place, a_descriptor_that_cannot_be_read_counts_as_changeable)
{
    unique_hlocal descriptor;
    // A failed read reports the Windows code and leaves the descriptor empty, and the question
    // about the place is then answered with the cautious true.
    EXPECT_EQ(ks::details::read_place_security(nullptr, descriptor), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(descriptor);
    EXPECT_TRUE(ks::others_can_change_place(nullptr, true));
    EXPECT_TRUE(ks::others_can_change_place(nullptr, false));
}

// --- Marking for deletion at restart -------------------------------------------------------------------

constexpr wchar_t session_manager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
// A REG_MULTI_SZ of string pairs, the present path and the new one. An empty new path means that
// the place is to be deleted.
constexpr wchar_t pending_renames[] = L"PendingFileRenameOperations";

// The machine's list of renames and deletions pending for the next restart, put back exactly as it was
// (or deleted when there was none) when the object ends.
class pending_renames_kept {
public:
    // Opens the key with the right to set values as well, since the destructor writes through the
    // same handle. Tests create this object first, so it is destroyed last, after the temporary
    // folders are gone.
    pending_renames_kept()
    {
        EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, session_manager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key_.put()),
                  ERROR_SUCCESS);
        present_ = read(type_, data_);
    }
    ~pending_renames_kept()
    {
        if (present_) {
            EXPECT_EQ(
                ::RegSetValueExW(key_.get(), pending_renames, 0, type_, data_.data(), static_cast<DWORD>(data_.size())),
                ERROR_SUCCESS);
        } else {
            // The value was absent at the start and may never have been made, so not finding it is
            // as good as deleting it.
            const LONG error = ::RegDeleteValueW(key_.get(), pending_renames);
            EXPECT_TRUE(error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND) << error;
        }
    }
    pending_renames_kept(const pending_renames_kept&) = delete;
    pending_renames_kept& operator=(const pending_renames_kept&) = delete;

    bool present() const { return present_; }

    // The strings of the value now, empty ones included, without the list's final terminator.
    std::vector<std::wstring> strings() const
    {
        DWORD type = 0;
        std::vector<BYTE> data;
        if (!read(type, data)) {
            return {};
        }
        // Any other type would make the splitting below meaningless.
        EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
        std::vector<std::wstring> out;
        const std::size_t units = data.size() / sizeof(wchar_t);
        std::wstring text(units, L'\0');
        std::memcpy(text.data(), data.data(), units * sizeof(wchar_t));
        std::size_t start = 0;
        // Each zero ends one string, and empty strings are kept because they are the second halves
        // of deletions. One deletion is stored as path, zero, zero, zero and splits into the path
        // and two empty strings; the last of these is the list's own terminator and is dropped
        // below, leaving a proper pair.
        for (std::size_t i = 0; i < units; ++i) {
            if (text[i] == L'\0') {
                out.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        if (!out.empty() && out.back().empty()) {
            out.pop_back();
        }
        return out;
    }

private:
    bool read(DWORD& type, std::vector<BYTE>& data) const
    {
        // The size is asked for first and the data fetched second; the final resize keeps just the
        // bytes that the second call delivered. An absent value gives false and is no failure.
        DWORD size = 0;
        LONG error = ::RegQueryValueExW(key_.get(), pending_renames, nullptr, &type, nullptr, &size);
        if (error == ERROR_FILE_NOT_FOUND) {
            return false;
        }
        EXPECT_EQ(error, ERROR_SUCCESS);
        data.resize(size);
        error = ::RegQueryValueExW(key_.get(), pending_renames, nullptr, &type, data.data(), &size);
        EXPECT_EQ(error, ERROR_SUCCESS);
        data.resize(size);
        return error == ERROR_SUCCESS;
    }

    unique_hkey key_;
    // Tells a value that did not exist from one that was there but empty, since the two are
    // restored differently.
    bool present_ = false;
    DWORD type_ = REG_NONE;
    std::vector<BYTE> data_;
};

TEST(mark_for_deletion_at_restart, a_file_and_then_its_folder_are_listed_for_deletion)
{
    const pending_renames_kept kept;
    const ks::test::temp_folder parent;
    const std::wstring folder = parent / L"marked";
    const std::wstring file = folder + L"\\marked.dat";
    ks::test::make_folders(folder);
    ks::test::write_file(file, "marked");

    // The file has to be marked before its folder: entries are carried out in order, and a folder
    // can be deleted only once it is empty.
    ASSERT_EQ(ks::mark_for_deletion_at_restart(file.c_str()), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(ks::mark_for_deletion_at_restart(folder.c_str()), static_cast<DWORD>(ERROR_SUCCESS));

    const std::vector<std::wstring> listed = kept.strings();
    const std::vector<std::wstring> expected{L"\\??\\" + file, L"", L"\\??\\" + folder, L""};
    // Other programs may already have entries in the list, so only its last four strings are
    // compared. This check keeps the subtraction below from reaching before the start.
    ASSERT_GE(listed.size(), expected.size());
    EXPECT_EQ(std::vector<std::wstring>(listed.end() - expected.size(), listed.end()), expected);
    // Only listed: both are still there until the restart.
    EXPECT_TRUE(ks::test::path_exists(file));
    EXPECT_TRUE(ks::test::path_exists(folder));
}

TEST(mark_for_deletion_at_restart, a_path_that_names_no_one_place_is_not_marked)
{
    const pending_renames_kept kept;
    const std::vector<std::wstring> before = kept.strings();
    const ks::test::temp_folder folder;
    const std::wstring file = folder / L"kept.dat";
    ks::test::write_file(file, "kept");
    // Each would name the file, from the right current folder or through a device form.
    const std::wstring relative = file.substr(file.rfind(L'\\') + 1);
    // For a folder C:\t\x these are an empty path, kept.dat, C:kept.dat, \\?\C:\t\x\kept.dat,
    // C:\t\x\.\kept.dat and C:\t\x\..\x\kept.dat. All but the first could lead to the file, so the
    // refusal is due to their form and not to a missing file.
    const std::wstring paths[] = {L"",
                                  relative,
                                  file.substr(0, 2) + relative,
                                  L"\\\\?\\" + file,
                                  folder.path() + L"\\.\\kept.dat",
                                  folder.path() + L"\\..\\" + folder.path().substr(folder.path().rfind(L'\\') + 1) +
                                      L"\\kept.dat"};
    wchar_t current[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, current), 0u);
    // Makes the relative names really lead to the file while they are tried.
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.path().c_str()));
    // Declared after the temporary folder, so it runs before that folder is removed; Windows does
    // not delete a folder that is a process's current one.
    const auto restore = ks::make_scope_exit([&] { EXPECT_TRUE(::SetCurrentDirectoryW(current)); });
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ks::mark_for_deletion_at_restart(path.c_str()), static_cast<DWORD>(ERROR_BAD_PATHNAME));
    }
    EXPECT_EQ(ks::mark_for_deletion_at_restart(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The refusals must also have left the machine's list untouched, not merely have returned an
    // error.
    EXPECT_EQ(kept.strings(), before);
}

// A restart of a Wine prefix (wineboot -r) carries out what is pending in its order: the file, then the
// folder it leaves empty. It would carry out any other pending entry as well, so the test runs only when
// nothing else is pending; it restarts no real Windows.
TEST(mark_for_deletion_at_restart, a_restart_deletes_the_file_and_then_its_folder)
{
    if (!ks::test::under_wine()) {
        GTEST_SKIP() << "only a Wine prefix is restarted here";
    }
    const pending_renames_kept kept;
    if (!kept.strings().empty()) {
        GTEST_SKIP() << "other deletions or renames are pending";
    }
    const ks::test::temp_folder parent;
    const std::wstring folder = parent / L"marked";
    const std::wstring file = folder + L"\\marked.dat";
    ks::test::make_folders(folder);
    ks::test::write_file(file, "marked");
    ASSERT_EQ(ks::mark_for_deletion_at_restart(file.c_str()), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(ks::mark_for_deletion_at_restart(folder.c_str()), static_cast<DWORD>(ERROR_SUCCESS));

    wchar_t system[MAX_PATH] = {};
    // The returned length leaves out the terminator, so it can serve directly as the length of the
    // strings built below.
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    ks::test::program_start how;
    how.application = std::wstring(system, length) + L"\\wineboot.exe";
    how.command_line = ks::test::quoted(how.application) + L" -r";
    how.current_folder = std::wstring(system, length);
    const ks::test::started_program wineboot(how);
    ASSERT_TRUE(wineboot) << wineboot.start_error();
    // Waits up to a minute. The checks below make sense only once the restart has finished, so
    // running out of time ends the test.
    ASSERT_TRUE(wineboot.wait_for_exit(60000).has_value());

    EXPECT_FALSE(ks::test::path_exists(file));
    EXPECT_FALSE(ks::test::path_exists(folder));
    // The parent was never marked, so it has to survive; the list is empty because its entries
    // were carried out.
    EXPECT_TRUE(ks::test::path_exists(parent.path()));
    EXPECT_TRUE(kept.strings().empty());
}

// A drive's root lets users create folders in it, which changes nothing below: it lets them change the
// root (others_can_change) but not delete, rename or replace what it holds.
TEST(others_hold_rights, a_drive_root_lets_users_add_folders_but_not_replace_them)
{
    // LC is the bit 0x4, which on a folder means adding folders. The entry with SD and GW is
    // inherit-only: it is passed on to what is created below and gives no right over the root
    // itself.
    const unique_hlocal root =
        descriptor_from_text(L"O:SYG:SYD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
                             L"(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)");
    EXPECT_TRUE(ks::others_can_change(root.get(), true));
    EXPECT_TRUE(ks::others_hold_rights(root.get(), ks::change_rights(true)));
    // Deleting a child through the root, or first rewriting the root's list or owner, would let
    // users replace what it holds. The next line asks the same about the root itself.
    EXPECT_FALSE(ks::others_hold_rights(root.get(), FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER));
    EXPECT_FALSE(ks::others_hold_rights(root.get(), DELETE | WRITE_DAC | WRITE_OWNER));
    // A folder a user created there is the user's: its owner may rewrite its access list.
    const unique_hlocal users_folder = descriptor_from_text(L"O:" + user + L"D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
    // No entry here names the user. Ownership alone is enough, because an owner can change the
    // access list and so grant itself the rest.
    EXPECT_TRUE(ks::others_hold_rights(users_folder.get(), DELETE | WRITE_DAC | WRITE_OWNER));
    EXPECT_TRUE(ks::others_hold_rights(nullptr, DELETE));
}

// What is marked for the restart is the checked place by the name read from its handle. A file that can
// be renamed (held, if at all, by a program that shares deletion, as the system holds a running
// program's image) first goes to a fresh name in its folder, so that its own name is free for what a
// reinstall puts there; a file held without sharing deletion cannot be, and keeps its final path, as does
// a folder.
TEST(restart_deletion_path, the_checked_place_renamed_or_by_its_final_path)
{
    const ks::test::temp_folder folder;
    const std::wstring file = folder / L"held.dll";
    ks::test::write_file(file, "held");
    // Opens a place for looking only, without the right to delete, and shares everything so that
    // this handle does not itself prevent a rename. The backup flag is needed to open a folder,
    // and the reparse flag opens a link itself and not its target.
    const auto look_at = [](const std::wstring& path) {
        return unique_file{::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    };
    {
        // Without FILE_SHARE_DELETE, Windows refuses to let others open the file for renaming as
        // long as this handle is open.
        const unique_file holder{::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr)};
        ASSERT_TRUE(holder);
        const unique_file checked = look_at(file);
        ASSERT_TRUE(checked);
        EXPECT_EQ(ks::normalised_path(file), ks::restart_deletion_path(checked.get(), false));
        EXPECT_TRUE(ks::test::path_exists(file));
    }
    {
        // The earlier holder was closed at the end of its block. This one shares deletion, so the
        // file can be renamed while it is still open.
        const unique_file holder{::CreateFileW(file.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, 0, nullptr)};
        ASSERT_TRUE(holder);
        const unique_file checked = look_at(file);
        ASSERT_TRUE(checked);
        const std::wstring renamed = ks::restart_deletion_path(checked.get(), false);
        EXPECT_FALSE(ks::test::path_exists(file));
        ASSERT_TRUE(ks::test::path_exists(renamed));
        EXPECT_EQ(ks::normalised_path(folder.path()), renamed.substr(0, renamed.find_last_of(L'\\')));
        const std::wstring name = renamed.substr(renamed.find_last_of(L'\\') + 1);
        EXPECT_EQ(L"~ks", name.substr(0, 3));
        EXPECT_EQ(L".del", name.substr(name.size() - 4));
        // Between the three units of ~ks and the four of .del only lower-case hexadecimal digits
        // may stand: 15 - 7 = 8 of them.
        EXPECT_EQ(std::wstring::npos, name.substr(3, name.size() - 7).find_first_not_of(L"0123456789abcdef"));
        EXPECT_EQ(15u, name.size());
        // The same contents under the new name show that the file was moved and not replaced by an
        // empty one.
        EXPECT_EQ("held", ks::test::read_file(renamed));
    }
    const unique_file checked_folder = look_at(folder.path());
    ASSERT_TRUE(checked_folder);
    EXPECT_EQ(ks::normalised_path(folder.path()), ks::restart_deletion_path(checked_folder.get(), true));
    // Without a handle there is no name to read, and the answer is an empty path.
    EXPECT_EQ(L"", ks::restart_deletion_path(nullptr, false));
}

} // namespace
