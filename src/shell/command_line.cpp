#include "shell/command_line.h"

#include "platform/shell_functions.h"
#include "platform/unique_handle.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace ks {

namespace {

bool equal_ignoring_case(const std::wstring& a, const wchar_t* b)
{
    // Ordinal: the user's language must not change what an option is (a Turkish dotless i).
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

bool starts_ignoring_case(const std::wstring& text, const wchar_t* prefix)
{
    const int length = static_cast<int>(std::wcslen(prefix));
    return static_cast<int>(text.size()) >= length &&
           ::CompareStringOrdinal(text.c_str(), length, prefix, length, TRUE) == CSTR_EQUAL;
}

bool is_blank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// The length of the program's name at the start of the line when names_program takes it for the
// program's file, quoted or not; 0 otherwise.
std::size_t own_name_length(const std::wstring& line, const names_program_file& names_program)
{
    if (!names_program || line.empty()) {
        return 0;
    }
    if (line[0] == L'"') {
        const std::size_t close = line.find(L'"', 1);
        if (close == std::wstring::npos) {
            return 0;
        }
        const std::size_t end = close + 1;
        if (end != line.size() && !is_blank(line[end])) {
            return 0;
        }
        return names_program(line.substr(1, close - 1)) ? end : 0;
    }
    // As Windows tries an unquoted name: up to the first blank, then the second, and so on.
    for (std::size_t end = 0; end != line.size();) {
        end = line.find_first_of(L" \t", end + 1);
        if (end == std::wstring::npos) {
            end = line.size();
        }
        if (is_blank(line[end - 1])) {
            continue;
        }
        const std::wstring name = line.substr(0, end);
        if (name.find(L'"') != std::wstring::npos) {
            return 0;
        }
        if (names_program(name)) {
            return end;
        }
    }
    return 0;
}

// The identity of the file a path leads to (links followed, as a program start follows them); false when
// it cannot be opened or told.
bool identity_of(const std::wstring& path, file_identity& identity)
{
    std::wstring target(normalised_path_capacity + 8, L'\0');
    target.resize(path_to_open(path.c_str(), target.data(), target.size()));
    if (target.empty()) {
        return false;
    }
    const unique_file file(::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         0, nullptr));
    return file && query_identity(file.get(), identity);
}

std::vector<std::wstring> split_arguments(const std::wstring& whole_command_line)
{
    std::vector<std::wstring> arguments;
    // An empty line would make the system answer with this program's path alone; either way the
    // first argument is the program's name and is skipped.
    if (whole_command_line.empty()) {
        return arguments;
    }
    int count = 0;
    const unique_hlocal split = command_line_to_argv(whole_command_line.c_str(), &count);
    if (!split) {
        return arguments;
    }
    const auto* argv = static_cast<LPWSTR*>(split.get());
    for (int i = 1; i < count; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

// The option without its leading / or -, or empty when the argument does not start with either.
std::wstring option_name(const std::wstring& argument)
{
    if (argument.size() < 2 || (argument[0] != L'/' && argument[0] != L'-')) {
        return {};
    }
    return argument.substr(1);
}

// The module's path (GetModuleFileNameW), or empty.
std::wstring own_module_path()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

// The record's path made full against the current folder of the moment, which is the caller's: the
// start-up leaves it for the system folder afterwards. Empty when the system cannot make it full.
std::wstring full_path_of(const std::wstring& path)
{
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return {};
    }
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return {};
    }
    full.resize(length);
    return full;
}

} // namespace

command_line_options parse_command_line(const std::wstring& whole_command_line, const names_program_file& names_program)
{
    command_line_options options;
    const std::size_t own_name = own_name_length(whole_command_line, names_program);
    // Nothing but blanks after the program's name holds no argument: the system's splitter, whose
    // library a start would otherwise load for nothing, is left out then.
    const bool only_blanks_after_name =
        own_name != 0 && std::all_of(whole_command_line.begin() + static_cast<std::ptrdiff_t>(own_name),
                                     whole_command_line.end(), &is_blank);
    if (!only_blanks_after_name) {
        // The rest after a stand-in name that the system's splitter takes as the program's and skips.
        options.arguments =
            split_arguments(own_name == 0 ? whole_command_line : L"p" + whole_command_line.substr(own_name));
    }
    for (const std::wstring& argument : options.arguments) {
        const std::wstring name = option_name(argument);
        if (!name.empty() && equal_ignoring_case(name, L"S")) {
            options.silent = true;
        } else if (!name.empty() && equal_ignoring_case(name, L"KeepPrivate")) {
            options.keep_private = true;
        } else if (!name.empty() && starts_ignoring_case(name, L"Log=") && name.size() > 4 && !options.has_log) {
            options.log_path = full_path_of(name.substr(4));
            options.has_log = !options.log_path.empty();
            if (!options.has_log) {
                options.invalid.push_back(argument);
            }
        } else {
            options.invalid.push_back(argument);
        }
    }
    return options;
}

bool names_file(const std::wstring& path, const file_identity& file)
{
    if (!names_one_place(path)) {
        return false;
    }
    // Windows adds ".exe" to a program's name whose last name has no extension, and only then.
    const std::size_t last_name = path.find_last_of(L"\\/");
    const bool has_extension = path.find(L'.', last_name == std::wstring::npos ? 0 : last_name) != std::wstring::npos;
    file_identity found{};
    return identity_of(has_extension ? path : path + L".exe", found) && same_identity(found, file);
}

names_program_file program_file_test()
{
    return [module = own_module_path(), identity = std::optional<file_identity>()](const std::wstring& path) mutable {
        if (module.empty()) {
            return false;
        }
        if (::CompareStringOrdinal(path.c_str(), static_cast<int>(path.size()), module.c_str(),
                                   static_cast<int>(module.size()), TRUE) == CSTR_EQUAL) {
            return true;
        }
        // The module's own identity is read only for a line that does not begin with its path.
        if (!identity) {
            file_identity own{};
            if (!identity_of(module, own)) {
                return false;
            }
            identity = own;
        }
        return names_file(path, *identity);
    };
}

const command_line_options& program_command_line() noexcept
{
    static const command_line_options options = []() noexcept {
        try {
            const std::wstring line = ::GetCommandLineW();
            return parse_command_line(line, program_file_test());
        } catch (...) {
            // An empty set of options allocates nothing.
            command_line_options unread;
            unread.unreadable = true;
            return unread;
        }
    }();
    return options;
}

std::wstring invalid_command_line_text(const command_line_options& options)
{
    std::wstring text = L"The command line is not valid";
    if (!options.invalid.empty()) {
        text += L": \"" + options.invalid.front() + L"\" is not an option of this program";
    }
    text += L".\n\n"
            L"Options (in any order, upper or lower case, beginning with / or -):\n\n"
            L"/S\tSilent: no window and no message box; the uninstall runs as if confirmed.\n"
            L"/KeepPrivate\tKeep private files (the dialog starts with \"Keep private Parameters.\" ticked).\n"
            L"/Log=<file>\tWrite a record of the run to <file>. Quote a path with spaces as a whole: "
            L"\"/Log=C:\\My Logs\\u.jsonl\".\n\n"
            L"Nothing was uninstalled.";
    return text;
}

} // namespace ks
