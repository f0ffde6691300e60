#pragma once

#include "uninstall/uninstall_log_writer.h"

#include <stdexcept>
#include <string>

namespace ks {

// The plain list `ulog write` reads: UTF-8 text (a byte-order mark allowed), one item a line; blank
// lines and lines that begin with '#' are skipped. A keyword, one space, and the rest of the line as
// it stands:
//   comment TEXT            the line after the version line
//   title TEXT              the install title
//   install-folder PATH     the install folder
//   shortcut-folder PATH    the shortcut folder (needs an install folder)
//   folder PATH             a folder, removed when empty
//   file PATH               a file, deleted
//   kept PATH               a kept file, never deleted
//   private PATH            a private file, kept when the user keeps private parameters
//   registration            the product's Uninstall subkey, deleted
//   inert                   an entry that does nothing
//   entry SEQ CODE FLAG [PATH]   any entry: sequence number, hexadecimal code, flag digit 0 or 1
// The header items come before the entries. Entries are numbered from 1 unless given a number.
class entry_list_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills a writer from the list; raises entry_list_error naming the line for what the list's own
// grammar rejects, and lets the writer's log_write_error through for what the reader would not read.
void write_entry_list(const std::string& list, uninstall_log_writer& writer);

} // namespace ks
