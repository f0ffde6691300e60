#pragma once

#include <string>
#include <vector>

namespace ks {

// What the uninstaller's command line asks for. Options are case-insensitive, begin with / or -, and
// may come in any order:
//   /S             silent: no window and no message box; every question is answered without asking
//   /KeepPrivate   keep private files (in the dialog: the box starts ticked)
//   /Log=<file>    write a record of the run, one JSON object per line, to <file>; a relative path is
//                  made full against the current folder when the line is read (the caller's: the
//                  start-up then makes the system folder current), and one the system cannot make full
//                  is invalid
// Any other argument makes the command line invalid; /S still counts then, so that a silent caller
// gets no box for its mistake.
struct command_line_options {
    bool silent = false;
    bool keep_private = false;
    bool has_log = false;
    std::wstring log_path;               // made full, when has_log
    std::vector<std::wstring> invalid;   // the arguments not understood, in order
    std::vector<std::wstring> arguments; // every argument after the program's name, as split
    // The command line could not be read at all (memory ran out): nothing is done, and no box is shown,
    // since nobody can tell whether the caller asked for silence.
    bool unreadable = false;

    bool valid() const noexcept { return invalid.empty() && !unreadable; }
};

// Splits a whole command line (as GetCommandLineW gives it, the program's name first) by the
// system's rules for quotes and backslashes and reads the options. A second /Log= is invalid: two
// records cannot both be written.
//
// Windows starts an UninstallString as it stands, so the program's own path may come first unquoted,
// spaces and all. When the line begins with one of program_paths (compared ignoring case; quoted or
// not) followed by a blank or the end, that is the program's name and only the rest is read as
// options. Any other line is split as it stands, its first argument taken for the program's name.
command_line_options parse_command_line(const std::wstring& whole_command_line,
                                        const std::vector<std::wstring>& program_paths = {});

// The spellings of this program's path that a command line may begin with, for parse_command_line: the
// module's path (GetModuleFileNameW) and, when the line does not begin with that and the short form
// differs from it, the short form.
std::vector<std::wstring> own_path_spellings(const std::wstring& whole_command_line);

// This process's command line, read once. Never raises: a line that cannot be read gives options marked
// unreadable.
const command_line_options& program_command_line() noexcept;

// The box text for an invalid command line: the first argument not understood, then the options.
// English only: the language is not chosen yet when the command line is read.
std::wstring invalid_command_line_text(const command_line_options& options);

} // namespace ks
