#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace ks::test {

// Where the sample product is laid out: under a temporary root (the tests': each test its own), or
// where a user finds a real installation (the demo's: the Program Files folder, the program data and the
// user's roaming folder, a Start menu folder).
enum class sample_layout { temporary_root, program_files };

enum class sample_log { utf16, ansi, none };

struct sample_options {
    sample_layout layout = sample_layout::temporary_root;
    std::wstring root;               // the temporary root, for that layout
    std::wstring uninstaller;        // the program copied in as Uninstall.exe
    std::wstring product_executable; // the program copied in as the product's executable
    REGSAM registry_view = 0;        // KEY_WOW64_32KEY for a 32-bit uninstaller
    sample_log log = sample_log::utf16;
    // When set, the installer's plain entry list is written there for the maker's log tool to turn
    // into the log, and no log is written.
    std::wstring entry_list;
    std::optional<DWORD> stored_language; // KsLanguage
    // Whether the object removes the installation (files and keys) when it ends.
    bool remove_at_end = true;
};

// One entry of the uninstall log, as the installer lists it.
struct sample_entry {
    unsigned code; // type in the high byte, sub-kind in the low one: 0x000 folder, 0x100 file, 0x102 kept,
                   // 0x103 private, 0x500 registration, 0x600 inert
    int flag;
    std::wstring path;
};

// The sample product, installed as its installer would: the installation folder with the uninstaller,
// the product's executable, files (one read-only) and a subfolder; a kept and a private file; the
// uninstall log (or the list it is written from); and the installer's registry values in the given view.
class sample_installation {
public:
    explicit sample_installation(const sample_options& how);
    ~sample_installation();
    sample_installation(const sample_installation&) = delete;
    sample_installation& operator=(const sample_installation&) = delete;

    // Removes what an earlier installation left, then lays the product out; throws std::runtime_error
    // when a part cannot be written.
    void install() const;
    // Removes every folder, file and key the installation lays out; what is missing is fine.
    void reset() const;

    std::wstring install_folder;
    std::wstring kept_folder;    // holds the kept file
    std::wstring private_folder; // holds the private file
    std::wstring shortcut_folder;
    std::wstring uninstaller_path() const { return install_folder + L"\\Uninstall.exe"; }
    std::wstring log_path() const { return install_folder + L"\\Uninstall.ulog"; }
    std::wstring product_path() const;

    // Files the log lists for removal (the product's executable first), the kept and the private file,
    // the read-only one among those removed, and every folder of the layout that holds them.
    std::vector<std::wstring> removed_files;
    std::wstring kept_file;
    std::wstring private_file;
    std::wstring read_only_file;
    std::vector<std::wstring> folders;
    // The log's entries in the log's order.
    std::vector<sample_entry> entries;

    static const wchar_t uninstall_subkey[];
    static const wchar_t maker_subkey[];
    bool uninstall_key_exists() const;
    // A text value of the product's Uninstall subkey as the installer wrote it; empty when absent.
    std::wstring uninstall_value(const wchar_t* name) const;
    // Takes every access from a key of the sample (reset() gives it back).
    void deny_access(const wchar_t* subkey) const;

    // The log's bytes in the given encoding (utf16 or ansi).
    std::string log_bytes(sample_log encoding) const;
    // The plain entry list the maker's log tool writes the same log from, UTF-8.
    std::string entry_list() const;

private:
    sample_options how_;
    std::wstring title_;
    std::wstring comment_;
    std::wstring product_name_;
    std::vector<std::wstring> owned_folders_;
};

// The values of the product's Uninstall subkey that start an uninstaller: UninstallString (the path,
// without quotes and without arguments) and QuietUninstallString (the quoted path and /S), as the
// product's installer writes them.
void write_uninstall_strings(REGSAM view, const std::wstring& uninstaller);

} // namespace ks::test
