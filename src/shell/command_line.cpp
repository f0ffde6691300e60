#include "shell/command_line.h"

#include "platform/unique_handle.h"

#include <windows.h>
#include <shellapi.h>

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

std::vector<std::wstring> split_arguments(const std::wstring& whole_command_line)
{
    std::vector<std::wstring> arguments;
    // An empty line would make the system answer with this program's path alone; either way the
    // first argument is the program's name and is skipped.
    if (whole_command_line.empty()) {
        return arguments;
    }
    int count = 0;
    const unique_hlocal split(::CommandLineToArgvW(whole_command_line.c_str(), &count));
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

} // namespace

command_line_options parse_command_line(const std::wstring& whole_command_line)
{
    command_line_options options;
    options.arguments = split_arguments(whole_command_line);
    for (const std::wstring& argument : options.arguments) {
        const std::wstring name = option_name(argument);
        if (!name.empty() && equal_ignoring_case(name, L"S")) {
            options.silent = true;
        } else if (!name.empty() && equal_ignoring_case(name, L"KeepPrivate")) {
            options.keep_private = true;
        } else if (!name.empty() && starts_ignoring_case(name, L"Log=") && name.size() > 4 && !options.has_log) {
            options.has_log = true;
            options.log_path = name.substr(4);
        } else {
            options.invalid.push_back(argument);
        }
    }
    return options;
}

const command_line_options& program_command_line()
{
    static const command_line_options options = parse_command_line(::GetCommandLineW());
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
