/*
 * The constructor only works out paths and the ordered entries list for the chosen layout; nothing
 * reaches the disk or the registry until install(). That list then drives everything else: the
 * folders and files to create, the binary or ANSI log, and the plain entry list. install() begins
 * with reset(), which the destructor also calls unless told to keep the installation, so both
 * clean up by the same owned folders and registry keys.
 */
#include "support/sample_installation.h"

#include "platform/w2a_codecvt.h"
#include "support/file_tree.h"
#include "support/machine_registry.h"
#include "support/started_program.h"

#include <cwchar>
#include <stdexcept>

namespace ks::test {

// Both layouts share these two keys, so installing one layout replaces the registry values of the
// other in the same view.
const wchar_t sample_installation::uninstall_subkey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel 6";
const wchar_t sample_installation::maker_subkey[] = L"Software\\Kestrin";

namespace {

constexpr unsigned folder_entry = 0x000;
constexpr unsigned file_entry = 0x100;
constexpr unsigned kept_entry = 0x102;
constexpr unsigned private_entry = 0x103;
constexpr unsigned registration_entry = 0x500;
constexpr unsigned inert_entry = 0x600;

std::wstring folder_of(const std::wstring& path)
{
    // C:\a\b.txt gives C:\a; a text without a backslash comes back whole.
    return path.substr(0, path.find_last_of(L'\\'));
}

// The keyword of the entry list for an entry of that code, or null when only the general form fits.
const wchar_t* list_keyword(unsigned code)
{
    switch (code) {
    case folder_entry:
        return L"folder";
    case file_entry:
        return L"file";
    case kept_entry:
        return L"kept";
    case private_entry:
        return L"private";
    case registration_entry:
        return L"registration";
    case inert_entry:
        return L"inert";
    default:
        return nullptr;
    }
}

std::wstring hex_code(unsigned code)
{
    wchar_t text[8] = {};
    // Short codes are padded to three digits, so 0 becomes "000" and 0x102 becomes "102".
    std::swprintf(text, 8, L"%03X", code);
    return text;
}

} // namespace

sample_installation::sample_installation(const sample_options& how) : how_(how)
{
    std::wstring sub_folder;
    if (how.layout == sample_layout::program_files) {
        product_name_ = L"Brenlo";
        title_ = L"Brenlo 6.04f";
        install_folder = L"C:\\Program Files\\Kestrin\\Brenlo 6";
        kept_folder = environment_variable(L"ProgramData") + L"\\Kestrin\\Brenlo 6";
        private_folder = environment_variable(L"APPDATA") + L"\\Kestrin\\Brenlo 6";
        shortcut_folder = environment_variable(L"APPDATA") + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Brenlo 6";
        kept_file = kept_folder + L"\\licence.key";
        private_file = private_folder + L"\\settings.ini";
        read_only_file = install_folder + L"\\readme.txt";
        sub_folder = install_folder + L"\\Plugins";
        const std::wstring shortcut = shortcut_folder + L"\\Brenlo.lnk";
        // product_path() joins install_folder and product_name_, so both must be set before this
        // list is built.
        entries = {{folder_entry, 1, install_folder},
                   {file_entry, 1, product_path()},
                   {file_entry, 1, install_folder + L"\\Brenlo.dll"},
                   {file_entry, 1, read_only_file},
                   {folder_entry, 1, sub_folder},
                   {file_entry, 1, sub_folder + L"\\export.dll"},
                   {file_entry, 1, sub_folder + L"\\import.dll"},
                   {kept_entry, 1, kept_file},
                   {private_entry, 1, private_file},
                   {registration_entry, 1, L""},
                   {folder_entry, 1, shortcut_folder},
                   {file_entry, 1, shortcut}};
        // These are four separate trees, so each needs its own place here; Plugins goes with the
        // installation folder.
        owned_folders_ = {install_folder, kept_folder, private_folder, shortcut_folder};
    } else {
        product_name_ = L"Tavrel";
        title_ = L"Tavrel 6";
        comment_ = L"Written by the sample installer";
        install_folder = how.root + L"\\Programs\\Kestrin\\Tavrel 6";
        // Both names mean one folder in this layout, so owned_folders_ lists it once.
        kept_folder = private_folder = how.root + L"\\Settings\\Tavrel";
        // The installer names the root as the shortcut folder, but makes no shortcuts.
        shortcut_folder = how.root;
        kept_file = kept_folder + L"\\kept.cfg";
        private_file = private_folder + L"\\private.ini";
        sub_folder = install_folder + L"\\data";
        read_only_file = sub_folder + L"\\fixed.dat";
        entries = {{folder_entry, 1, install_folder},
                   {file_entry, 1, product_path()},
                   {file_entry, 1, install_folder + L"\\readme.txt"},
                   {folder_entry, 1, sub_folder},
                   {file_entry, 1, sub_folder + L"\\a.dat"},
                   {file_entry, 0, sub_folder + L"\\b.dat"},
                   {file_entry, 1, read_only_file},
                   {folder_entry, 1, kept_folder},
                   {kept_entry, 1, kept_file},
                   {private_entry, 1, private_file},
                   {registration_entry, 1, L""},
                   {inert_entry, 1, L""}};
        // The shortcut folder is left out because here it is the root itself: owning it would make
        // reset() delete everything the caller keeps there.
        owned_folders_ = {install_folder, kept_folder};
    }
    // Both lists follow the order of entries, so the product's executable comes first among the
    // removed files. Kept, private, registration and inert entries enter neither list.
    for (const sample_entry& entry : entries) {
        if (entry.code == folder_entry) {
            folders.push_back(entry.path);
        } else if (entry.code == file_entry) {
            removed_files.push_back(entry.path);
        }
    }
}

sample_installation::~sample_installation()
{
    if (how_.remove_at_end) {
        reset();
    }
}

std::wstring sample_installation::product_path() const
{
    return install_folder + L"\\" + product_name_ + L".exe";
}

void sample_installation::install() const
{
    // Starting from nothing matters because a file left over from another run would otherwise mix
    // with the new layout.
    reset();
    for (const std::wstring& folder : folders) {
        make_folders(folder);
    }
    copy_file(how_.uninstaller, uninstaller_path());
    copy_file(how_.product_executable, product_path());
    for (const sample_entry& entry : entries) {
        const bool file = entry.code == file_entry || entry.code == kept_entry || entry.code == private_entry;
        // The product's executable is a file entry too, but it was copied above, and writing it
        // here would replace the program with sample text.
        if (file && entry.path != product_path()) {
            // The program_files layout has no folder entry for the kept and private files, so
            // their folders are first made here.
            make_folders(folder_of(entry.path));
            write_file(entry.path, "sample content of " + narrow(entry.path, CP_UTF8) + "\r\n");
        }
    }
    // The attribute is set after the loop, since a file that is already read-only could not be
    // opened for writing.
    if (!::SetFileAttributesW(read_only_file.c_str(), FILE_ATTRIBUTE_READONLY)) {
        throw std::runtime_error("SetFileAttributesW failed");
    }

    // An entry list takes precedence over the log option; with no list and sample_log::none,
    // neither file is written.
    if (!how_.entry_list.empty()) {
        write_file(how_.entry_list, entry_list());
    } else if (how_.log != sample_log::none) {
        write_file(log_path(), log_bytes(how_.log));
    }

    const REGSAM view = how_.registry_view;
    write_uninstall_strings(view, uninstaller_path());
    set_text(view, uninstall_subkey, L"DisplayName", L"Brenlo 6.04f");
    // An unset option leaves the value absent, while a set 0 is written as 0.
    if (how_.stored_language) {
        set_dword(view, uninstall_subkey, L"KsLanguage", *how_.stored_language);
    }
    set_text(view, maker_subkey, L"Tavrel 6 Path", product_path());
}

void sample_installation::reset() const
{
    // Deleting the owned folders also takes the uninstaller and the log, which have no entry of
    // their own.
    for (const std::wstring& folder : owned_folders_) {
        delete_tree(folder);
    }
    for (const wchar_t* subkey : {uninstall_subkey, maker_subkey}) {
        delete_key_tree(how_.registry_view, subkey);
    }
}

bool sample_installation::uninstall_key_exists() const
{
    return key_exists(how_.registry_view, uninstall_subkey);
}

std::wstring sample_installation::uninstall_value(const wchar_t* name) const
{
    return text_value(how_.registry_view, uninstall_subkey, name);
}

void sample_installation::deny_access(const wchar_t* subkey) const
{
    set_tree_access(how_.registry_view, subkey, false);
}

std::string sample_installation::log_bytes(sample_log encoding) const
{
    std::wstring text = L"//Uninstall Log File v1\r\n";
    if (!comment_.empty()) {
        text += L"//" + comment_ + L"\r\n";
    }
    text += L"//Install " + title_ + L"\r\n//Install Path : " + install_folder + L"\r\n//Shortcut Path : " +
            shortcut_folder + L"\r\n";
    int sequence = 0;
    for (const sample_entry& entry : entries) {
        // Numbers start at 1: in the temporary layout b.dat is the sixth entry and begins "6:100:0
        // -- ". An entry without a path still gets the separator and ends right after it.
        text += std::to_wstring(++sequence) + L":" + hex_code(entry.code) + L":" + std::to_wstring(entry.flag) +
                L" -- " + entry.path + L"\r\n";
    }
    if (encoding == sample_log::ansi) {
        return narrow(text, 1252);
    }
    // On Windows the mark is stored as the bytes FF FE. The length is passed in bytes because
    // UTF-16 text contains zero bytes: ten characters and the mark make 22.
    const std::wstring with_mark = L"\xFEFF" + text;
    return std::string(reinterpret_cast<const char*>(with_mark.data()), with_mark.size() * sizeof(wchar_t));
}

std::string sample_installation::entry_list() const
{
    std::wstring text = L"# The sample product, as its installer lists it.\n";
    if (!comment_.empty()) {
        text += L"comment " + comment_ + L"\n";
    }
    text +=
        L"title " + title_ + L"\ninstall-folder " + install_folder + L"\nshortcut-folder " + shortcut_folder + L"\n";
    int sequence = 0;
    for (const sample_entry& entry : entries) {
        // The number advances for keyword lines too, so a general line carries the same number as
        // in the log.
        ++sequence;
        // A keyword has no room for a flag and is used only when the flag is 1. With flag 0, b.dat
        // becomes "entry 6 100 0" followed by its path.
        const wchar_t* keyword = entry.flag == 1 ? list_keyword(entry.code) : nullptr;
        std::wstring line = keyword != nullptr ? std::wstring(keyword)
                                               : L"entry " + std::to_wstring(sequence) + L" " + hex_code(entry.code) +
                                                     L" " + std::to_wstring(entry.flag);
        // Registration and inert entries have no path, so their line is the keyword alone.
        if (!entry.path.empty()) {
            line += L" " + entry.path;
        }
        text += line + L"\n";
    }
    return narrow(text, CP_UTF8);
}

// install() passes the same view that reset() deletes the key from; a caller that passes another
// view has to remove the values itself.
void write_uninstall_strings(REGSAM view, const std::wstring& uninstaller)
{
    // Windows starts UninstallString as it stands; installers write the bare path.
    set_text(view, sample_installation::uninstall_subkey, L"UninstallString", uninstaller);
    // What package managers start for a silent uninstall.
    set_text(view, sample_installation::uninstall_subkey, L"QuietUninstallString", quoted(uninstaller) + L" /S");
}

} // namespace ks::test
