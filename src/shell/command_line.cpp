#include "shell/command_line.h"

#include "platform/shell_functions.h"
#include "platform/unique_handle.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>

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

// Whether text starts with prefix, ignoring case, and the prefix is followed by a blank or the end.
bool starts_with_word(const std::wstring& text, std::size_t at, const std::wstring& prefix)
{
    if (prefix.empty() || text.size() - at < prefix.size()) {
        return false;
    }
    const int length = static_cast<int>(prefix.size());
    if (::CompareStringOrdinal(text.c_str() + at, length, prefix.c_str(), length, TRUE) != CSTR_EQUAL) {
        return false;
    }
    const std::size_t end = at + prefix.size();
    return end == text.size() || is_blank(text[end]);
}

// The length of the program's name at the start of the line when it is one of the program's paths,
// quoted or not; 0 otherwise.
std::size_t own_name_length(const std::wstring& line, const std::vector<std::wstring>& program_paths)
{
    for (const std::wstring& path : program_paths) {
        if (starts_with_word(line, 0, path)) {
            return path.size();
        }
        if (!line.empty() && line[0] == L'"' && starts_with_word(line, 1, path + L'"')) {
            return path.size() + 2;
        }
    }
    return 0;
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

// The short form of a path when it differs from the path, or empty.
std::wstring short_spelling(const std::wstring& path)
{
    const DWORD short_size = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (short_size == 0) {
        return {};
    }
    std::wstring short_path(short_size, L'\0');
    const DWORD length = ::GetShortPathNameW(path.c_str(), short_path.data(), short_size);
    if (length == 0 || length >= short_size) {
        return {};
    }
    short_path.resize(length);
    if (::CompareStringOrdinal(short_path.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) {
        return {};
    }
    return short_path;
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

command_line_options parse_command_line(const std::wstring& whole_command_line,
                                        const std::vector<std::wstring>& program_paths)
{
    command_line_options options;
    const std::size_t own_name = own_name_length(whole_command_line, program_paths);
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

std::vector<std::wstring> own_path_spellings(const std::wstring& whole_command_line)
{
    std::vector<std::wstring> spellings;
    std::wstring path = own_module_path();
    if (path.empty()) {
        return spellings;
    }
    spellings.push_back(path);
    // The module's path is tried first and then decides alone; the short form, which costs a look into
    // every folder of the path, is only looked for when the line does not begin with it.
    if (own_name_length(whole_command_line, spellings) == 0) {
        std::wstring short_path = short_spelling(path);
        if (!short_path.empty()) {
            spellings.push_back(std::move(short_path));
        }
    }
    return spellings;
}

const command_line_options& program_command_line() noexcept
{
    static const command_line_options options = []() noexcept {
        try {
            const std::wstring line = ::GetCommandLineW();
            return parse_command_line(line, own_path_spellings(line));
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
