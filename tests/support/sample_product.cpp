/*
 * Builds a sample installation on disk and in HKEY_LOCAL_MACHINE, then lets tests query its
 * uninstall key. The constructor clears old keys, makes and fills the folders, writes the log and
 * creates the two keys last; the destructor clears the keys again. The object passes one registry
 * view to all these steps, so setup, queries and clearing reach the same keys. Access taken by
 * deny_access is given back in clear_registry before it deletes.
 */
#include "support/sample_product.h"

#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "support/temp_folder.h"

#include <stdexcept>

namespace ks::test {

const wchar_t sample_product::uninstall_subkey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel 6";
const wchar_t sample_product::maker_subkey[] = L"Software\\Kestrin";

namespace {

unique_hkey create_key(REGSAM view, const std::wstring& subkey)
{
    unique_hkey key;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("RegCreateKeyExW failed");
    }
    return key;
}

// The byte count takes in the closing null that REG_SZ data carries: "Tavrel 6" has 8 characters,
// so (8 + 1) * 2 = 18 bytes.
void set_text(HKEY key, const wchar_t* name, const std::wstring& text)
{
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void copy_file(const std::wstring& from, const std::wstring& to)
{
    if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        throw std::runtime_error("CopyFileW failed");
    }
}

} // namespace

// A key that cannot be opened is skipped silently; clear_registry counts on this when the keys do
// not exist yet. Only WRITE_DAC is asked for, a right the key's owner keeps even under an empty
// list, so access can be given back after it was taken.
void set_key_access(REGSAM view, const std::wstring& subkey, bool allow)
{
    unique_hkey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, WRITE_DAC | view, key.put()) != ERROR_SUCCESS) {
        return;
    }
    // The bare header is a complete list with no entries, which grants nobody anything. A null
    // list means the opposite, full access for everyone.
    ACL empty{};
    ::InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    SECURITY_DESCRIPTOR descriptor{};
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, allow ? nullptr : &empty, FALSE);
    ::RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, &descriptor);
}

sample_product::sample_product(const std::wstring& root, const options& how) : view_(how.registry_view)
{
    // Keys left by a run that never reached its destructor would mix with the new values, such as
    // an old KsLanguage when this run stores none.
    clear_registry();
    install_folder = root + L"\\Programs\\Kestrin\\Tavrel 6";
    settings_folder = root + L"\\Settings\\Tavrel";
    make_folders(install_folder + L"\\data");
    make_folders(settings_folder);
    copy_file(how.uninstaller, uninstaller_path());
    copy_file(how.product_executable, product_path());
    write_file(install_folder + L"\\readme.txt", "Tavrel 6");
    write_file(install_folder + L"\\data\\a.dat", "a");
    write_file(install_folder + L"\\data\\b.dat", "bb");
    read_only_file = install_folder + L"\\data\\fixed.dat";
    // The attribute is set after the content, since a read-only file cannot be opened for writing.
    write_file(read_only_file, "read only");
    ::SetFileAttributesW(read_only_file.c_str(), FILE_ATTRIBUTE_READONLY);
    kept_file = settings_folder + L"\\kept.cfg";
    write_file(kept_file, "kept");
    private_file = settings_folder + L"\\private.ini";
    write_file(private_file, "private");
    removed_files = {product_path(), install_folder + L"\\readme.txt", install_folder + L"\\data\\a.dat",
                     install_folder + L"\\data\\b.dat", read_only_file};

    if (how.log != log_encoding::none) {
        std::wstring text = L"//Uninstall Log File v1\r\n//Written by the sample installer\r\n//Install Tavrel 6\r\n"
                            L"//Install Path : " +
                            install_folder + L"\r\n//Shortcut Path : " + root + L"\r\n";
        // The second field follows the kind of entry: 000 for folders, 100 for the files in
        // removed_files, 102 for the kept file and 103 for the private one. The last two entries
        // carry no path.
        const std::wstring lines[] = {
            L"1:000:1 -- " + install_folder,
            L"2:100:1 -- " + product_path(),
            L"3:100:1 -- " + install_folder + L"\\readme.txt",
            L"4:000:1 -- " + install_folder + L"\\data",
            L"5:100:1 -- " + install_folder + L"\\data\\a.dat",
            L"6:100:0 -- " + install_folder + L"\\data\\b.dat",
            L"7:100:1 -- " + read_only_file,
            L"8:000:1 -- " + settings_folder,
            L"9:102:1 -- " + kept_file,
            L"10:103:1 -- " + private_file,
            L"11:500:1 -- ",
            L"12:600:1 -- ",
        };
        for (const std::wstring& line : lines) {
            text += line + L"\r\n";
        }
        std::string bytes;
        if (how.log == log_encoding::utf16) {
            // The characters are written as they lie in memory, two bytes each, so the file starts
            // with the bytes FF FE.
            const std::wstring with_mark = L"\xFEFF" + text;
            bytes.assign(reinterpret_cast<const char*>(with_mark.data()), with_mark.size() * sizeof(wchar_t));
        } else {
            bytes = ks::narrow(text, 1252);
        }
        write_file(log_path(), bytes);
    }

    const unique_hkey uninstall = create_key(view_, uninstall_subkey);
    set_text(uninstall.get(), L"UninstallString", L"\"" + uninstaller_path() + L"\"");
    // What package managers start for a silent uninstall.
    set_text(uninstall.get(), L"QuietUninstallString", L"\"" + uninstaller_path() + L"\" /S");
    set_text(uninstall.get(), L"DisplayName", L"Brenlo 6.04f");
    if (how.stored_language != 0xFFFFFFFF) {
        ::RegSetValueExW(uninstall.get(), L"KsLanguage", 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&how.stored_language), sizeof(DWORD));
    }
    const unique_hkey maker = create_key(view_, maker_subkey);
    set_text(maker.get(), L"Tavrel 6 Path", product_path());
}

sample_product::~sample_product()
{
    clear_registry();
}

bool sample_product::uninstall_key_exists() const
{
    unique_hkey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstall_subkey, 0, KEY_READ | view_, key.put()) == ERROR_SUCCESS;
}

std::wstring sample_product::uninstall_value(const wchar_t* name) const
{
    unique_hkey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstall_subkey, 0, KEY_READ | view_, key.put()) != ERROR_SUCCESS) {
        return {};
    }
    // Room for 1023 characters and the null. A longer value, a missing one or one that is not
    // REG_SZ, such as KsLanguage, makes the read fail and gives an empty string.
    wchar_t text[1024] = {};
    DWORD size = sizeof text;
    if (::RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
        return {};
    }
    return text;
}

void sample_product::deny_access(const wchar_t* subkey) const
{
    set_key_access(view_, subkey, false);
}

void sample_product::clear_registry() const
{
    for (const wchar_t* subkey : {uninstall_subkey, maker_subkey}) {
        // Access comes back first, because a key with an empty list would refuse the
        // KEY_ALL_ACCESS open below.
        set_key_access(view_, subkey, true);
        unique_hkey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_ALL_ACCESS | view_, key.put()) == ERROR_SUCCESS) {
            ::RegDeleteTreeW(key.get(), nullptr);
            // RegDeleteTreeW with no subkey empties the key but leaves the key itself. The handle
            // is closed before that is deleted, as a key with open handles lingers until the last
            // one closes.
            key.reset();
            ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subkey, view_, 0);
        }
    }
}

} // namespace ks::test
