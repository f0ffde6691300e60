#pragma once

#include <string>
#include <vector>

namespace ks {

// What the uninstaller's command line asks for. Options are case-insensitive, begin with / or -, and
// may come in any order:
//   /S             silent: no window and no message box; every question is answered without asking
//   /KeepPrivate   keep private files (in the dialog: the box starts ticked)
//   /Log=<file>    write a record of the run, one JSON object per line, to <file>
// Any other argument makes the command line invalid; /S still counts then, so that a silent caller
// gets no box for its mistake.
struct command_line_options {
    bool silent = false;
    bool keep_private = false;
    bool has_log = false;
    std::wstring log_path;               // as given, when has_log
    std::vector<std::wstring> invalid;   // the arguments not understood, in order
    std::vector<std::wstring> arguments; // every argument after the program's name, as split

    bool valid() const noexcept { return invalid.empty(); }
};

// Splits a whole command line (as GetCommandLineW gives it, the program's name first) by the
// system's rules for quotes and backslashes and reads the options. A second /Log= is invalid: two
// records cannot both be written.
command_line_options parse_command_line(const std::wstring& whole_command_line);

// This process's command line, read once.
const command_line_options& program_command_line();

// The box text for an invalid command line: the first argument not understood, then the options.
// English only: the language is not chosen yet when the command line is read.
std::wstring invalid_command_line_text(const command_line_options& options);

} // namespace ks
