#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ks::test {

// A sample installation of the product, laid out as its installer would: the installation folder with
// the uninstaller, the product's executable (the stand-in), files, a read-only file and a subfolder;
// a settings folder with a kept and a private file; the uninstall log; and the installer's registry
// values in the registry view of the uninstaller under test. Removed again (files and keys) when the
// object ends.
class sample_product {
public:
    enum class log_encoding { utf16, ansi, none };

    struct options {
        std::wstring uninstaller;        // the program copied in as Uninstall.exe
        std::wstring product_executable; // the program copied in as Tavrel.exe
        REGSAM registry_view = 0;        // KEY_WOW64_32KEY for a 32-bit uninstaller
        log_encoding log = log_encoding::utf16;
        DWORD stored_language = 0xFFFFFFFF; // KsLanguage, when not 0xFFFFFFFF
    };

    sample_product(const std::wstring& root, const options& how);
    ~sample_product();
    sample_product(const sample_product&) = delete;
    sample_product& operator=(const sample_product&) = delete;

    std::wstring install_folder;
    std::wstring settings_folder;
    std::wstring uninstaller_path() const { return install_folder + L"\\Uninstall.exe"; }
    std::wstring log_path() const { return install_folder + L"\\Uninstall.ulog"; }
    std::wstring product_path() const { return install_folder + L"\\Tavrel.exe"; }

    // Files the log lists for removal, kept and private files.
    std::vector<std::wstring> removed_files;
    std::wstring kept_file;
    std::wstring private_file;
    std::wstring read_only_file;

    static const wchar_t uninstall_subkey[];
    static const wchar_t maker_subkey[];
    bool uninstall_key_exists() const;
    // A text value of the product's Uninstall subkey as the installer wrote it; empty when absent.
    std::wstring uninstall_value(const wchar_t* name) const;
    // Takes every access from a key of the sample (the sandbox gives it back at the end).
    void deny_access(const wchar_t* subkey) const;

private:
    void clear_registry() const;
    REGSAM view_;
};

// HKLM\subkey in the given view, with all access or none.
void set_key_access(REGSAM view, const std::wstring& subkey, bool allow);

} // namespace ks::test
