#include "product/product_identity.h"

#include "localisation/language.h"
#include "platform/path_identity.h"
#include "platform/program_path.h"
#include "platform/registry.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace ks {

const wchar_t uninstall_key_path[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t maker_key_path[] = L"Software\\Kestrin";

namespace {

std::atomic<int> current_code{0};

struct product_row {
    int code;
    const wchar_t* key_name;
};

constexpr product_row product_table[] = {
    {257, L"Quandle"},   {258, L"Quandle 2"},  {259, L"Quandle 3"},  {517, L"Tavrel 5"},
    {518, L"Tavrel 6"},  {774, L"Vellim 6"},   {775, L"Vellim 7"},   {1030, L"Pindor 6"},
    {1031, L"Pindor 7"}, {1284, L"Sorvane 4"}, {1285, L"Sorvane 5"}, {1537, L"Drisket"},
};

const wchar_t log_file_name[] = L"Uninstall.ulog";

bool exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct executable_path_cache {
    std::mutex mutex;
    std::optional<std::wstring> path;
};

executable_path_cache& path_cache()
{
    static executable_path_cache cache;
    return cache;
}

std::wstring read_product_executable_path()
{
    const unique_hkey key = open_machine_key(maker_key_path);
    if (!key) {
        return {};
    }
    const auto value = read_text_value(key.get(), (product_key_name(application_code()) + L" Path").c_str());
    // A path that does not name one place by itself (relative, "..", a device form) would be resolved
    // against whatever the current folder is: it counts as no path at all.
    if (!value || !names_one_place(*value) || !exists(*value)) {
        return {};
    }
    return *value;
}

} // namespace

int application_code() noexcept
{
    return current_code.load();
}

void set_application_code(int code) noexcept
{
    current_code.store(code);
}

std::wstring product_key_name(int code)
{
    for (const product_row& row : product_table) {
        if (row.code == code) {
            return row.key_name;
        }
    }
    throw std::logic_error("logic error");
}

std::wstring product_display_name(bool with_version)
{
    std::wstring name = current_language().number() == lang_french ? L"Tavrel" : L"Brenlo";
    if (with_version) {
        name += L" 6.04f";
    }
    return name;
}

std::wstring product_executable_path()
{
    executable_path_cache& cache = path_cache();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    if (!cache.path) {
        cache.path = read_product_executable_path();
    }
    return *cache.path;
}

void forget_product_executable_path()
{
    executable_path_cache& cache = path_cache();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    cache.path.reset();
}

// A candidate is the folder part of a path joined with the log's name; a path without a folder part
// gives none, so the current folder is never searched (nor, for an empty path, the current drive's root).
std::wstring uninstall_log_beside(const std::wstring& path)
{
    const std::wstring folder = folder_part(path);
    if (folder.empty()) {
        return {};
    }
    std::wstring candidate = folder + L'\\' + log_file_name;
    if (!exists(candidate)) {
        return {};
    }
    return candidate;
}

std::wstring administrators_log_beside(const std::wstring& path, const access_answer& others_hold)
{
    std::wstring candidate = uninstall_log_beside(path);
    if (candidate.empty() || !open_administrators_place(candidate, false, folder_part(candidate), others_hold)) {
        return {};
    }
    return candidate;
}

std::wstring uninstall_log_beside_program(const access_answer& others_hold)
{
    return administrators_log_beside(own_program_path(), others_hold);
}

std::wstring uninstall_string_path(const std::wstring& value)
{
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::wstring find_uninstall_log(const access_answer& others_hold)
{
    {
        const unique_hkey key =
            open_machine_key(std::wstring(uninstall_key_path) + L'\\' + product_key_name(application_code()));
        if (key) {
            const auto value = read_text_value(key.get(), L"UninstallString");
            // As for the product's executable, a value that does not name one place counts as absent.
            const std::wstring command = value ? uninstall_string_path(*value) : std::wstring();
            if (names_one_place(command)) {
                if (std::wstring found = uninstall_log_beside(command); !found.empty()) {
                    return found;
                }
            }
        }
    }
    if (std::wstring found = uninstall_log_beside_program(others_hold); !found.empty()) {
        return found;
    }
    return administrators_log_beside(product_executable_path(), others_hold);
}

} // namespace ks
