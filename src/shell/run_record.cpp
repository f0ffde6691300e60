#include "shell/run_record.h"

#include "localisation/language.h"
#include "platform/path_identity.h"
#include "platform/program_path.h"
#include "platform/version_info.h"
#include "self_removal/self_removal.h"
#include "shell/command_line.h"

#include <cstdio>

namespace ks {

namespace {

std::string utc_now()
{
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

json_object line_of(const char* kind)
{
    json_object line;
    line.add_ascii("record", kind);
    return line;
}

} // namespace

const char* removal_result_id(removal_result result)
{
    switch (result) {
    case removal_result::removed:
        return "removed";
    case removal_result::kept:
        return "kept";
    case removal_result::absent:
        return "absent";
    case removal_result::left:
        return "left";
    case removal_result::at_restart:
        return "at_restart";
    case removal_result::by_helper:
        return "by_helper";
    }
    return "left";
}

const char* startup_verdict_id(startup_verdict verdict)
{
    switch (verdict) {
    case startup_verdict::passed:
        return "passed";
    case startup_verdict::lock_busy:
        return "lock_busy";
    case startup_verdict::not_administrator:
        return "not_administrator";
    case startup_verdict::product_running:
        return "product_running";
    case startup_verdict::no_visible_window_station:
        return "no_visible_window_station";
    }
    return "unknown";
}

namespace {

// Opens the folder the record goes into and checks that it is no link and that its final path is its
// path, before anything is created in it: a file created behind a link, even one taken away at once, may
// stay where the link leads. The folder is held without sharing deletion while the record is created, so
// that it cannot be renamed or replaced in between.
DWORD open_record_folder(const std::wstring& path, unique_file& folder) noexcept
{
    std::wstring folder_path;
    try {
        folder_path = folder_part(path);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (folder_path.empty()) {
        return ERROR_BAD_PATHNAME;
    }
    folder.reset(::CreateFileW(folder_path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder) {
        const DWORD error = ::GetLastError();
        // The folder missing is the record's path not found, as creating the record there would say.
        return error == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : error;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder.get(), &info)) {
        return ::GetLastError();
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return ERROR_DIRECTORY;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        !final_path_is(folder.get(), folder_path.c_str())) {
        return path_differs_error;
    }
    return ERROR_SUCCESS;
}

DWORD open_record_file(const std::wstring& path, bool elevated, unique_file& record) noexcept
{
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    unique_hlocal descriptor;
    if (elevated) {
        // A record this run creates is not left to the access list of a folder the user may control.
        descriptor = elevated_helper_descriptor();
        if (!descriptor) {
            return ERROR_CAN_NOT_COMPLETE;
        }
        security.lpSecurityDescriptor = descriptor.get();
    }
    unique_file folder;
    if (const DWORD error = open_record_folder(path, folder); error != ERROR_SUCCESS) {
        return error;
    }
    // Opened, not created anew, so that a link in the record's place is opened itself (or, where the
    // system follows it all the same, seen in the final path) before a byte changes. Readable by others
    // while it is written, so that a caller can follow it; no delete access held, so that a reader need
    // not share deletion.
    // A record deeper than a plain path may go is opened through the long form of its full path.
    wchar_t target[normalised_path_capacity + 8];
    if (path_to_open(path.c_str(), target, sizeof target / sizeof target[0]) == 0) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    unique_file file(::CreateFileW(target, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   &security, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    if (!file) {
        return ::GetLastError();
    }
    const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD refused = ERROR_SUCCESS;
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        refused = ::GetLastError();
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        refused = path_differs_error;
    } else if (info.nNumberOfLinks > 1) {
        // Another name of the same file may lie anywhere on the volume.
        refused = ERROR_TOO_MANY_LINKS;
    } else if (!final_path_is(file.get(), target)) {
        // A link in the folders on the way: the record would land elsewhere.
        refused = path_differs_error;
    }
    if (refused != ERROR_SUCCESS) {
        if (created) {
            // What this open created where it was not meant to is taken away again, through the file it
            // opened (a second handle on it, never the path).
            const unique_file remover(
                ::ReOpenFile(file.get(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            if (remover) {
                ::SetFileInformationByHandle(remover.get(), FileDispositionInfo, &disposition, sizeof disposition);
            }
        }
        return refused;
    }
    // An earlier record is replaced: emptied through the handle that was checked.
    FILE_END_OF_FILE_INFO end{};
    if (!created && !::SetFileInformationByHandle(file.get(), FileEndOfFileInfo, &end, sizeof end)) {
        return ::GetLastError();
    }
    record = std::move(file);
    return ERROR_SUCCESS;
}

} // namespace

run_record::run_record(const std::wstring& path) : run_record(path, process_is_elevated()) {}

run_record::run_record(const std::wstring& path, bool elevated)
    : run_record(path, elevated, [](HANDLE file, const char* data, DWORD size, DWORD& written) {
          return ::WriteFile(file, data, size, &written, nullptr) != FALSE;
      })
{
}

run_record::run_record(const std::wstring& path, bool elevated, write_function write) : write_(std::move(write))
{
    open_error_ = open_record_file(path, elevated, file_);
}

// No buffer of our own: the line is the system's once the write returns, whatever happens to this
// process next. A write that fails part-way would leave half a line that the next one joins, so what
// it put down is cut off again; when even that fails, the record ends where it stands, since anything
// more would join a broken line.
bool run_record::write_whole(const std::string& text) noexcept
{
    DWORD done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!write_(file_.get(), text.data() + done, static_cast<DWORD>(text.size() - done), written)) {
            stop_error_ = ::GetLastError();
            break;
        }
        if (written == 0) {
            stop_error_ = ERROR_WRITE_FAULT;
            break;
        }
        done += written;
    }
    if (done == text.size()) {
        size_ += static_cast<long long>(text.size());
        ++lines_;
        return true;
    }
    stopped_ = true;
    LARGE_INTEGER line_start{};
    line_start.QuadPart = size_;
    if (!::SetFilePointerEx(file_.get(), line_start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file_.get())) {
        file_.reset();
    }
    return false;
}

void run_record::write(const json_object& line) noexcept
{
    if (!file_ || stopped_) {
        return;
    }
    try {
        write_whole(line.text() + '\n');
    } catch (...) {
        // A line that cannot be built is left out; the run goes on.
    }
}

void run_record::start(const command_line_options& options, startup_verdict verdict, int language,
                       const std::optional<log_reading>& log) noexcept
{
    if (!file_) {
        return;
    }
    try {
        json_object given;
        given.add("silent", options.silent).add("keep_private", options.keep_private);
        if (options.has_log) {
            given.add("log", options.log_path);
        } else {
            given.add_null("log");
        }
        json_object line = line_of("start");
        line.add_ascii("time", utc_now())
            .add("program", own_program_path())
            .add("version", own_version_info().product_version())
            .add("command_line", std::wstring(::GetCommandLineW()))
            .add("options", given)
            .add_ascii("startup", startup_verdict_id(verdict));
        if (language >= 0) {
            json_object chosen;
            chosen.add("number", language).add_ascii("locale", locale_name_for(language));
            line.add("language", chosen);
        } else {
            line.add_null("language");
        }
        if (!log) {
            line.add_null("uninstall_log");
        } else {
            json_object found;
            found.add("found", !log->path.empty());
            if (!log->path.empty()) {
                found.add("path", log->path)
                    .add_ascii("encoding", log->utf16 ? "utf16" : "ansi")
                    .add("entries", static_cast<long long>(log->entries));
                if (log->reader_stop) {
                    json_object stop;
                    stop.add("line", log->reader_stop->line_number)
                        .add_ascii("rule", log_stop_rule_id(log->reader_stop->rule))
                        .add("text", log->reader_stop->text);
                    found.add("reader_stop", stop);
                } else {
                    found.add_null("reader_stop");
                }
            }
            line.add("uninstall_log", found);
        }
        write(line);
    } catch (...) {
    }
}

void run_record::unregistration(const unregistration_outcome& seen) noexcept
{
    if (!file_) {
        return;
    }
    try {
        json_object line = line_of("unregistration");
        if (seen.command_line.empty()) {
            line.add_null("command_line").add("started", false);
            if (seen.error != ERROR_SUCCESS) {
                // The registered path could not be read.
                line.add("error", seen.error);
            }
        } else {
            line.add("command_line", seen.command_line).add("started", seen.started);
            if (seen.timed_out) {
                line.add("timed_out", true).add("bound_seconds", seen.bound_ms / 1000);
            } else if (seen.started) {
                line.add("exit_code", static_cast<long long>(static_cast<int>(seen.exit_code)));
            } else {
                line.add("error", seen.error);
            }
        }
        write(line);
    } catch (...) {
    }
}

void run_record::log_file(const std::wstring& path, DWORD error) noexcept
{
    if (!file_) {
        return;
    }
    try {
        json_object line = line_of("log_file");
        line.add("path", path)
            .add_ascii("result", removal_result_id(removal_result_of_deletion(error)))
            .add("error", error);
        write(line);
    } catch (...) {
    }
}

void run_record::entry(std::size_t index, const log_entry& entry, removal_result result, DWORD error,
                       bool keep_private) noexcept
{
    if (!file_) {
        return;
    }
    try {
        json_object line = line_of("entry");
        line.add("index", static_cast<long long>(index)).add_ascii("action", entry_action_id(action_of(entry)));
        if (!entry.path.empty()) {
            line.add("path", entry.path);
        }
        line.add_ascii("result", removal_result_id(result)).add("error", error);
        if (action_of(entry) == entry_action::keep_if_private_kept) {
            line.add("private_kept_by_choice", keep_private);
        }
        write(line);
    } catch (...) {
    }
}

void run_record::holders(const std::vector<file_holder>& holders) noexcept
{
    if (!file_) {
        return;
    }
    try {
        std::vector<json_object> named;
        for (const file_holder& holder : holders) {
            json_object one;
            one.add("name", holder.name).add("process_id", static_cast<long long>(holder.process_id));
            named.push_back(std::move(one));
        }
        json_object line = line_of("holders");
        line.add("holders", named);
        write(line);
    } catch (...) {
    }
}

void run_record::hand_off(bool confirmed, const std::wstring& helper_path, int folder_levels) noexcept
{
    if (!file_) {
        return;
    }
    try {
        json_object line = line_of("hand_off");
        line.add("confirmed", confirmed);
        if (helper_path.empty()) {
            line.add_null("helper");
        } else {
            line.add("helper", helper_path);
        }
        line.add("folder_levels", folder_levels);
        write(line);
    } catch (...) {
    }
}

void run_record::end(int exit_code, int entries_left) noexcept
{
    if (!file_) {
        return;
    }
    try {
        json_object line = line_of("end");
        line.add_ascii("time", utc_now()).add("entries_left", entries_left).add("exit_code", exit_code);
        if (stopped_) {
            json_object stop;
            stop.add("lines", lines_).add("error", stop_error_);
            line.add("record_stopped", stop);
            write_whole(line.text() + '\n');
        } else {
            write(line);
        }
    } catch (...) {
    }
}

} // namespace ks
