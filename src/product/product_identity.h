#pragma once

#include <string>

namespace ks {

// The application code: high byte the product, low byte its major version. The application object
// sets it; 0 (invalid) until then.
int application_code() noexcept;
// This build's application code: the product Tavrel, major version 6.
constexpr int uninstaller_application_code = 518;
void set_application_code(int code) noexcept;

// The subkey of HKEY_LOCAL_MACHINE under which Windows lists installed programs.
extern const wchar_t uninstall_key_path[];
// The maker's key, whose value "<product key name> Path" names the product's executable.
extern const wchar_t maker_key_path[];

// "Tavrel 6" for 518. A code outside the product table raises std::logic_error("logic error").
std::wstring product_key_name(int code);

// "Tavrel" in French, "Brenlo" in every other language; with the version, followed by " 6.04f".
std::wstring product_display_name(bool with_version);

// The product's executable as the installer recorded it, or empty (also when the recorded path does not
// name one place by itself: see names_one_place). Read once and kept for the rest of
// the process; a registry failure raises a system error and leaves nothing kept.
std::wstring product_executable_path();

// Lets a test read the registry again after it changed the recorded path.
void forget_product_executable_path();

// The "Uninstall.ulog" in the folder part of path (see folder_part) when a file-system object of that
// name exists, else empty. A path without a folder part, an empty one included, gives empty: neither the
// current folder nor the root of the current drive is ever searched.
std::wstring uninstall_log_beside(const std::wstring& path);

// uninstall_log_beside the running executable: empty as well when its path cannot be read.
std::wstring uninstall_log_beside_program();

// The first existing "Uninstall.ulog" of: the folder of the registered UninstallString (when it names
// one place by itself), the folder of
// the running executable, the folder of the product's executable. Empty when none exists.
std::wstring find_uninstall_log();

} // namespace ks
