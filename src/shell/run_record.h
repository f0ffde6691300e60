#pragma once

#include "platform/file_holders.h"
#include "platform/json_text.h"
#include "platform/unique_handle.h"
#include "shell/startup_checks.h"
#include "uninstall/product_unregistration.h"
#include "uninstall/removal_engine.h"
#include "uninstall/uninstall_log.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ks {

struct command_line_options;

// Where the start-up found the uninstall log and what reading it gave.
struct log_reading {
    std::wstring path;                   // empty: no uninstall log was found
    bool utf16 = false;                  // the file began with the UTF-16 byte-order mark
    std::size_t entries = 0;             // entries read
    std::optional<log_stop> reader_stop; // where and why reading stopped before the end
};

// The record of one run (/Log=<file>): UTF-8, one JSON object per line, each line handed to the system
// as soon as it is complete, so that a run that dies leaves every line before. Every line names its
// kind in "record":
//   start           version, command line, options, start-up verdict, language, the uninstall log
//   unregistration  the product's command line and exit code, or "timed_out" with the bound it outlasted;
//                   without a command line, the error that kept the registered executable's path from
//                   being read
//   log_file        the deletion of the uninstall log file itself
//   entry           one per log entry in walk order: index in the log, action, path, result, error; an
//                   entry held back because another program held a file comes after the walk, once it is
//                   settled (removed on a retry, "at_restart", or "left"), with the error that stopped it
//   holders         after the walk, when files were held: the programs the system named as holding them
//                   (name, process id), as last asked; an empty list when it named none
//   hand_off        the removal helper's file and the folder levels left to it
//   end             the exit code; after a line that could not be written, "record_stopped" with the
//                   lines the record holds before this one and the system's error
// A record that cannot be created writes nothing and stops nothing. A line is in the file whole or not
// at all: when a write fails, what it put down of its line is cut off again and the record takes no
// further line but the end line, which says so; every write is silent towards the run.
class run_record {
public:
    // Writes part or all of a buffer to the file as WriteFile does: false with the system's error set, or
    // true with the bytes written (which may be fewer than asked).
    using write_function = std::function<bool(HANDLE file, const char* data, DWORD size, DWORD& written)>;

    run_record() = default;
    // Creates (or replaces) the file; open_error() tells why not when it could not be. This process runs
    // with administrator rights among folders the user may change, so the record is written only where
    // path itself leads: a link at its place (ERROR_REPARSE_POINT_ENCOUNTERED), a file with another name
    // as well (ERROR_TOO_MANY_LINKS), or a link in the folders on the way (a final path other than path,
    // ERROR_REPARSE_POINT_ENCOUNTERED) refuses it, and an earlier record is emptied only through the
    // handle that was checked. A record created by an elevated run is open to Administrators and SYSTEM
    // only.
    explicit run_record(const std::wstring& path);
    // The same with the elevation given (the run's own is process_is_elevated), and the write for tests
    // of a failing disk, which Wine cannot fail part-way on demand.
    run_record(const std::wstring& path, bool elevated);
    run_record(const std::wstring& path, bool elevated, write_function write);

    bool active() const noexcept { return static_cast<bool>(file_); }
    DWORD open_error() const noexcept { return open_error_; }

    void start(const command_line_options& options, startup_verdict verdict, int language,
               const std::optional<log_reading>& log) noexcept;
    void unregistration(const unregistration_outcome& seen) noexcept;
    void log_file(const std::wstring& path, DWORD error) noexcept;
    void entry(std::size_t index, const log_entry& entry, removal_result result, DWORD error,
               bool keep_private) noexcept;
    void holders(const std::vector<file_holder>& holders) noexcept;
    void hand_off(bool confirmed, const std::wstring& helper_path, int folder_levels) noexcept;
    void end(int exit_code, int entries_left) noexcept;

    // One line as given.
    void write(const json_object& line) noexcept;

private:
    bool write_whole(const std::string& text) noexcept;

    unique_file file_;
    DWORD open_error_ = 0;
    write_function write_;
    long long size_ = 0;   // bytes of the whole lines in the file
    long long lines_ = 0;  // whole lines in the file
    bool stopped_ = false; // a line could not be written: no line but the end line follows
    DWORD stop_error_ = 0; // why, as the system said
};

// The record's names for what became of an entry and for the start-up's verdict; those of entry actions
// and of the reader's stop rules are the log's own (uninstall/log_entry.h, uninstall/log_stop.h).
const char* removal_result_id(removal_result result);
const char* startup_verdict_id(startup_verdict verdict);

} // namespace ks
