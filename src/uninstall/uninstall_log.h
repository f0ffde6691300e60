#pragma once

#include "uninstall/log_lines.h"

#include <windows.h>

#include <functional>
#include <list>
#include <optional>
#include <string>

namespace ks {

// Entry types: the high byte of an entry line's code.
enum : int {
    entry_folder = 0,
    entry_file_first = 1,
    entry_file_last = 4,
    entry_registration = 5,
    entry_inert = 6,
};

// File sub-kinds with a meaning: the low byte of the code.
enum : int {
    sub_kind_kept = 2,    // never deleted
    sub_kind_private = 3, // kept when the user keeps private parameters
};

struct log_entry {
    int type = 0;
    int sub_kind = 0;  // 0..254, or -1 for the byte FF
    bool flag = false; // stored for the installer's sake; nothing here acts on it
    std::wstring path; // empty for registration and inert entries
};

// Why reading a log ended before the end of its file.
enum class log_stop_rule {
    none,
    cannot_open,                   // the file could not be opened
    read_failed,                   // a read call failed; the line it was in is dropped
    line_too_long,                 // a line does not fit the line buffer
    bad_version_line,              // the first line is not "//Uninstall Log File v1"
    no_version_line,               // a line that is no header line comes before the version line
    missing_title_keyword,         // the third line lacks "Install"
    missing_install_path_keyword,  // the fourth line lacks "Install Path : "
    missing_shortcut_path_keyword, // the fifth line lacks "Shortcut Path : "
    blank_line,                    // a line of white space only
    malformed_entry,               // an entry line that does not follow the entry grammar
};

// Where and why reading stopped: the line's number in the file (from 1; 0 when the file could not be
// opened), the rule it broke and its text as read (cut to the buffer for a line too long). Everything
// before that line was read; nothing after it was.
struct log_stop {
    int line_number = 0;
    log_stop_rule rule = log_stop_rule::none;
    std::wstring text;
};

// The folders header lines 3 and 4 name, as written: the reader keeps a folder only where it exists,
// which a log checked on another machine than the user's says little about.
struct log_header_text {
    std::wstring install_folder;
    std::wstring shortcut_folder;
};

// What became of an entry in the removal walk: removed; kept (a kept file, or a private file kept by
// choice, or an entry that asks for nothing); absent (already gone); left (it could not be removed).
enum class removal_result { removed, kept, absent, left };

// Told of each entry as the removal walk passes it, in walk order (from the last entry to the first),
// with what became of it and the Windows error behind that (0 when none).
using removal_observer = std::function<void(const log_entry& entry, removal_result result, DWORD error)>;

// What the installer recorded in Uninstall.ulog: three header values and the entries in file order.
class uninstall_log {
public:
    std::wstring install_folder;  // header line 3, only when it names an existing folder
    std::wstring shortcut_folder; // header line 4, same rule
    std::wstring install_title;   // header line 2
    std::list<log_entry> entries;

    // Clears the two folders, then appends the entries of the file. Whatever was read before the first
    // problem stays; nothing is reported. An empty path reads nothing. Creates the language object
    // first: the 8-bit form is read in the ANSI code page of the thread locale it sets. A caller that
    // wants to know where reading stopped passes stop: empty when the whole file was read.
    void read(const std::wstring& path, std::optional<log_stop>* stop = nullptr);

    // Removes what the entries list, from the last to the first, releasing each entry as it goes, and
    // leaves the list empty. own_folder_count is set to 0 and then counts the levels of the running
    // executable's folder chain, in walk order upward, that could not be removed. True when every file
    // deletion and every deletion of the product's Uninstall subkey succeeded. A file or folder whose
    // path names no single place, or whose opened place has another final path (a link), is left where it
    // is (see uninstall/removal_engine.h). observe, when given, is told of each entry as the walk passes
    // it, before the entry is released; it must not raise.
    bool remove_entries(bool keep_private_parameters, int& own_folder_count, const removal_observer& observe = {});
};

namespace details {

// The reader with the size of its read calls chosen by the caller: the same results for every size,
// one byte per call included, and when a read call fails. uninstall_log::read uses blocks of
// log_read_block_size bytes and ReadFile; a test passes a read function that fails where it is told
// to, as a locked byte range does on Windows (Wine does not enforce such locks on reads).
constexpr DWORD log_read_block_size = 64 * 1024;
void read_log(uninstall_log& log, const std::wstring& path, DWORD block_size, file_reader read = &::ReadFile,
              std::optional<log_stop>* stop = nullptr, log_header_text* written = nullptr);

// The same reader over a file already open (INVALID_HANDLE_VALUE: one that could not be opened). The
// handle goes to read untouched, so a caller that holds the file's bytes can pass its own handle and a
// read function over them.
void read_open_log(uninstall_log& log, HANDLE file, DWORD block_size, file_reader read,
                   std::optional<log_stop>* stop = nullptr, log_header_text* written = nullptr);

} // namespace details

} // namespace ks
