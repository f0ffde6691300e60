#pragma once

#include "platform/place_trust.h"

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

// uninstall_log_beside path, but only when an administrator alone could have placed that log there: the
// log file and its folder pass open_administrators_place (no link, their final paths their paths,
// nobody else can change them, nor delete, rename or replace a folder above them). A log that fails
// counts as absent: the uninstaller runs elevated and may lie anywhere a copy of it was put, beside a log
// of anybody's making. others_hold answers for the access lists (access_list_answer in the program).
std::wstring administrators_log_beside(const std::wstring& path, const access_answer& others_hold);

// administrators_log_beside the running executable: empty as well when its path cannot be read.
std::wstring uninstall_log_beside_program(const access_answer& others_hold);

// The registered UninstallString as a path: the value with one pair of double quotes around it taken
// off, as Windows takes them off to start it. Empty when there is no such value.
std::wstring uninstall_string_path(const std::wstring& value);

// The first "Uninstall.ulog" of: the folder of the registered UninstallString (quoted or not, when it
// names one place by itself), which an administrator wrote into the machine's list of programs; then,
// when only an administrator could have placed it there (administrators_log_beside), the one in the
// folder of the running executable, then the one in the folder of the product's executable. Empty when
// none is found.
std::wstring find_uninstall_log(const access_answer& others_hold);

} // namespace ks
