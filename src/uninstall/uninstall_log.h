#pragma once

#include "uninstall/log_entry.h"
#include "uninstall/log_lines.h"
#include "uninstall/log_stop.h"

#include <windows.h>

#include <list>
#include <optional>
#include <string>

namespace ks {

// The folders header lines 3 and 4 name, as written: the reader keeps a folder only where it exists,
// which a log checked on another machine than the user's says little about.
struct log_header_text {
    std::wstring install_folder;
    std::wstring shortcut_folder;
};

// What the installer recorded in Uninstall.ulog: three header values and the entries in file order.
class uninstall_log {
public:
    std::wstring install_folder;  // header line 3, only when it names an existing folder
    std::wstring shortcut_folder; // header line 4, same rule
    std::wstring install_title;   // header line 2
    std::list<log_entry> entries;
    bool utf16 = false; // the file read began with the UTF-16 byte-order mark (8-bit text otherwise)

    // Clears the two folders and utf16, then appends the entries of the file. Whatever was read before the first
    // problem stays; nothing is reported. An empty path reads nothing. Creates the language object
    // first: the 8-bit form is read in the ANSI code page of the thread locale it sets. A caller that
    // wants to know where reading stopped passes stop: empty when the whole file was read.
    void read(const std::wstring& path, std::optional<log_stop>* stop = nullptr);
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
