#include "ulog/log_check.h"

#include "localisation/system_error_text.h"
#include "platform/path_identity.h"
#include "platform/w2a_codecvt.h"
#include "product/product_identity.h"
#include "ulog/file_bytes.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace ks {

namespace {

bool is_high_surrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The text with every surrogate that is not half of a pair written as \uXXXX: a path may hold one (the
// file system takes any 16-bit units), and UTF-8 cannot, so the maker sees what the log names.
std::wstring escape_lone_surrogates(std::wstring_view text)
{
    if (std::none_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; })) {
        return std::wstring(text);
    }
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            out += c;
            out += text[++i];
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            wchar_t escaped[8] = {};
            std::swprintf(escaped, 8, L"\\u%04X", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string utf8(const std::wstring& text)
{
    return narrow(escape_lone_surrogates(text), CP_UTF8);
}

std::wstring windows_error_text(DWORD error)
{
    return L"Windows error " + std::to_wstring(error) + L": " + system_error_text(error, 0);
}

std::wstring to_upper(std::wstring text)
{
    if (!text.empty()) {
        ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    }
    return text;
}

bool is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool is_file(const log_entry& e)
{
    return e.type >= entry_file_first && e.type <= entry_file_last;
}

bool has_path(const log_entry& e)
{
    return e.type == entry_folder || is_file(e);
}

// The file's bytes as a read function sees them, through a handle that is this object's address.
struct memory_file {
    const std::string& bytes;
    std::size_t at = 0;
};

BOOL WINAPI read_memory(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED)
{
    memory_file& source = *static_cast<memory_file*>(file);
    const std::size_t count = std::min<std::size_t>(size, source.bytes.size() - source.at);
    std::memcpy(buffer, source.bytes.data() + source.at, count);
    source.at += count;
    *read = static_cast<DWORD>(count);
    return TRUE;
}

// Lines of the file as the reader cuts them: at each line feed, the last one without its line feed
// when it holds anything.
int count_lines(const std::string& bytes, bool utf16)
{
    int lines = 0;
    bool pending = false;
    if (utf16) {
        for (std::size_t i = 2; i < bytes.size(); i += 2) {
            const bool feed = i + 1 < bytes.size() && bytes[i] == '\n' && bytes[i + 1] == '\0';
            if (feed) {
                ++lines;
                pending = false;
            } else {
                pending = true;
            }
        }
    } else {
        for (const char c : bytes) {
            if (c == '\n') {
                ++lines;
                pending = false;
            } else {
                pending = true;
            }
        }
    }
    return lines + (pending ? 1 : 0);
}

// A path that starts at a drive's root or a network share, which the system makes full without the
// current folder or drive, whatever "." and ".." it holds further on. The device and raw forms are not:
// the system takes them as they stand.
bool fully_qualified(const std::wstring& path)
{
    const bool drive = path.size() >= 3 && path[1] == L':' && is_separator(path[2]) &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    const bool share =
        path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && path[2] != L'.' && path[2] != L'?';
    return drive || share;
}

// What keeps a path from naming one place by itself, for the maker.
std::wstring place_fault(const std::wstring& path)
{
    const auto starts = [&path](std::wstring_view prefix) {
        return path.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), path.begin(),
                          [](wchar_t a, wchar_t b) { return (a == L'/' ? L'\\' : a) == (b == L'/' ? L'\\' : b); });
    };
    if (starts(L"\\\\.\\") || starts(L"\\\\?\\") || starts(L"\\??\\")) {
        return L"a device or raw form";
    }
    if (path.find(L'\0') != std::wstring::npos) {
        return L"a zero character";
    }
    if (fully_qualified(path)) {
        return starts(L"\\\\") ? L"a network path without a share, or a \".\" or \"..\" name"
                               : L"a \".\" or \"..\" name";
    }
    if (path.size() >= 2 && path[1] == L':') {
        return L"relative to the current folder of a drive";
    }
    if (!path.empty() && is_separator(path[0])) {
        return L"rooted without a drive";
    }
    return L"relative to the current folder";
}

std::wstring entry_name(const log_check_report& report, int index)
{
    const log_entry& e = report.entries[static_cast<std::size_t>(index - 1)];
    return L"entry " + std::to_wstring(index) + (e.path.empty() ? L"" : L" (" + e.path + L")");
}

void add_warning(log_check_report& report, const char* kind, int entry, std::wstring message)
{
    report.warnings.push_back({kind, entry, std::move(message)});
}

// The form in which two paths of one place compare equal: normalised (full, "." and ".." resolved,
// backslashes), upper case, without a trailing separator. Empty when the path does not say by itself
// where it starts (relative, drive-relative, rooted without a drive). Names are taken as written: the
// places need not exist on the machine that checks the log.
std::wstring comparable_path(const std::wstring& path)
{
    if (!fully_qualified(path)) {
        return {};
    }
    std::wstring key = to_upper(normalised_path(path, false));
    while (!key.empty() && is_separator(key.back())) {
        key.pop_back();
    }
    return key;
}

// Whether a comparable path is the comparable folder itself or lies below it.
bool within(std::wstring_view path, std::wstring_view folder)
{
    if (folder.empty() || path.size() < folder.size() || path.substr(0, folder.size()) != folder) {
        return false;
    }
    return path.size() == folder.size() || is_separator(path[folder.size()]);
}

// The listed folders by their comparable path, each with the numbers of its entries in file order, so
// that the folders holding a path are found from the path's own folders rather than from every entry.
class folder_index {
public:
    void add(std::wstring_view key, int entry)
    {
        if (!key.empty()) {
            folders_[key].push_back(entry);
        }
    }

    // The first entry after `after` (or the first at all, with after 0) that lists a folder holding
    // the path, or 0.
    int first_holding(std::wstring_view path, int after) const
    {
        int found = 0;
        for (std::size_t at = 0; at + 1 < path.size(); ++at) {
            if (!is_separator(path[at])) {
                continue;
            }
            const auto listed = folders_.find(path.substr(0, at));
            if (listed == folders_.end()) {
                continue;
            }
            const std::vector<int>& entries = listed->second;
            const auto next = std::upper_bound(entries.begin(), entries.end(), after);
            if (next != entries.end() && (found == 0 || *next < found)) {
                found = *next;
            }
        }
        return found;
    }

private:
    std::unordered_map<std::wstring_view, std::vector<int>> folders_;
};

void find_warnings(log_check_report& report)
{
    const std::vector<log_entry>& entries = report.entries;
    const int count = static_cast<int>(entries.size());
    std::vector<std::wstring> keys(entries.size());
    folder_index folders;
    for (int i = 1; i <= count; ++i) {
        const log_entry& e = entries[static_cast<std::size_t>(i - 1)];
        if (has_path(e) && !e.path.empty()) {
            keys[static_cast<std::size_t>(i - 1)] = comparable_path(e.path);
        }
    }
    for (int i = 1; i <= count; ++i) {
        if (entries[static_cast<std::size_t>(i - 1)].type == entry_folder) {
            folders.add(keys[static_cast<std::size_t>(i - 1)], i);
        }
    }
    const std::wstring install = comparable_path(report.written.install_folder);
    const std::wstring shortcuts = comparable_path(report.written.shortcut_folder);
    // The first entry of each path, files and folders apart.
    std::unordered_map<std::wstring_view, int> first_file;
    std::unordered_map<std::wstring_view, int> first_folder;
    first_file.reserve(entries.size());
    first_folder.reserve(entries.size());
    int registrations = 0;
    for (int i = 1; i <= count; ++i) {
        const log_entry& e = entries[static_cast<std::size_t>(i - 1)];
        const std::wstring& key = keys[static_cast<std::size_t>(i - 1)];
        if (e.type == entry_registration && ++registrations == 2) {
            add_warning(report, "several_registrations", i,
                        entry_name(report, i) + L": a second registration entry; the Uninstall subkey is already "
                                                L"gone then, and its deletion fails");
        }
        if (!has_path(e)) {
            continue;
        }
        if (e.path.empty()) {
            add_warning(report, "not_one_place", i,
                        entry_name(report, i) + L": no path; the uninstaller leaves the entry");
            continue;
        }
        if (e.path.size() > MAX_PATH - 1) {
            add_warning(report, "long_path", i,
                        entry_name(report, i) + L": the path is " + std::to_wstring(e.path.size()) +
                            L" characters long, over the 259 the uninstaller's folder handling holds");
        }
        if (!names_one_place(e.path)) {
            add_warning(report, "not_one_place", i,
                        entry_name(report, i) + L": the path does not name one place by itself (" +
                            place_fault(e.path) + L"); the uninstaller leaves the entry");
        }
        if (key.empty()) {
            continue;
        }
        auto& first = e.type == entry_folder ? first_folder : first_file;
        const auto [earlier, is_first] = first.emplace(key, i);
        if (!is_first) {
            add_warning(report, "duplicate", i,
                        entry_name(report, i) + L": the same path as entry " + std::to_wstring(earlier->second));
        }
        if (const int folder = folders.first_holding(key, i); folder != 0) {
            add_warning(report, "file_before_folder", i,
                        entry_name(report, i) + L": listed before its folder, entry " + std::to_wstring(folder) +
                            L"; the walk goes from the last entry, so the folder is tried first and stays");
        }
        // Kept and private files are the user's, not the product's: they may live anywhere.
        const bool users = is_file(e) && (e.sub_kind == sub_kind_kept || e.sub_kind == sub_kind_private);
        if (users) {
            if (const int folder = folders.first_holding(key, 0); folder != 0) {
                const std::wstring& folder_path = entries[static_cast<std::size_t>(folder - 1)].path;
                add_warning(report, "kept_in_folder", i,
                            entry_name(report, i) +
                                (e.sub_kind == sub_kind_kept
                                     ? L": a kept file inside the listed folder " + folder_path + L", which stays"
                                     : L": a private file inside the listed folder " + folder_path +
                                           L", which stays when the user keeps private parameters"));
            }
        }
        if ((!install.empty() || !shortcuts.empty()) && !users && !within(key, install) && !within(key, shortcuts)) {
            add_warning(report, "outside_folders", i,
                        entry_name(report, i) + L": outside the install folder and the shortcut folder");
        }
    }
}

// UTF-8 text as the inside of a JSON string.
void append_json_text(std::string& out, std::string_view text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
}

// A JSON string of the exact units of the text: a surrogate that is not half of a pair, which UTF-8
// cannot hold, is written as the JSON escape of that unit (\uD800).
std::string json_string(std::wstring_view text)
{
    std::string out = "\"";
    std::size_t run = 0;
    const auto flush = [&](std::size_t end) {
        if (end > run) {
            append_json_text(out, narrow(text.substr(run, end - run), CP_UTF8));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            ++i;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            flush(i);
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
            run = i + 1;
        }
    }
    flush(text.size());
    out += '"';
    return out;
}

std::string json_string(const char* text)
{
    std::string out = "\"";
    append_json_text(out, text);
    out += '"';
    return out;
}

} // namespace

int log_check_report::exit_code() const noexcept
{
    if (stop) {
        return 2;
    }
    return warnings.empty() ? 0 : 1;
}

entry_action action_of(const log_entry& e)
{
    if (e.type == entry_folder) {
        return {"remove_folder_if_empty", L"remove the folder if it is empty"};
    }
    if (is_file(e)) {
        if (e.sub_kind == sub_kind_kept) {
            return {"keep", L"keep it (a kept file)"};
        }
        if (e.sub_kind == sub_kind_private) {
            return {"keep_if_private_kept", L"delete it, unless the user keeps private parameters"};
        }
        return {"delete", L"delete the file"};
    }
    if (e.type == entry_registration) {
        return {"delete_uninstall_subkey",
                L"delete the product's Uninstall subkey \"" + product_key_name(application_code()) + L"\""};
    }
    return {"nothing", L"nothing"};
}

const char* stop_rule_id(log_stop_rule rule)
{
    switch (rule) {
    case log_stop_rule::none:
        return "none";
    case log_stop_rule::cannot_open:
        return "cannot_open";
    case log_stop_rule::read_failed:
        return "read_failed";
    case log_stop_rule::line_too_long:
        return "line_too_long";
    case log_stop_rule::bad_version_line:
        return "bad_version_line";
    case log_stop_rule::no_version_line:
        return "no_version_line";
    case log_stop_rule::missing_title_keyword:
        return "missing_title_keyword";
    case log_stop_rule::missing_install_path_keyword:
        return "missing_install_path_keyword";
    case log_stop_rule::missing_shortcut_path_keyword:
        return "missing_shortcut_path_keyword";
    case log_stop_rule::blank_line:
        return "blank_line";
    case log_stop_rule::malformed_entry:
        return "malformed_entry";
    }
    return "unknown";
}

std::wstring stop_rule_text(log_stop_rule rule)
{
    switch (rule) {
    case log_stop_rule::none:
        return L"none";
    case log_stop_rule::cannot_open:
        return L"the file cannot be opened";
    case log_stop_rule::read_failed:
        return L"a read of the file failed";
    case log_stop_rule::line_too_long:
        return L"the line is longer than the reader's buffer holds (1022 characters in the 8-bit form, 510 "
               L"UTF-16 units, 509 on the first line, a carriage return included)";
    case log_stop_rule::bad_version_line:
        return L"the first line is not the version line \"//Uninstall Log File v1\"";
    case log_stop_rule::no_version_line:
        return L"an entry line comes before the version line";
    case log_stop_rule::missing_title_keyword:
        return L"the title line (the third \"//\" line) lacks \"Install\"";
    case log_stop_rule::missing_install_path_keyword:
        return L"the install folder line (the fourth \"//\" line) lacks \"Install Path : \"";
    case log_stop_rule::missing_shortcut_path_keyword:
        return L"the shortcut folder line (the fifth \"//\" line) lacks \"Shortcut Path : \"";
    case log_stop_rule::blank_line:
        return L"a blank line";
    case log_stop_rule::malformed_entry:
        return L"the entry line does not read as <sequence>:<hex code>:<0 or 1> -- <path>";
    }
    return L"unknown";
}

log_check_report check_log(const std::wstring& path)
{
    return details::check_log(path, &::ReadFile);
}

namespace details {

log_check_report check_log(const std::wstring& path, file_reader read)
{
    log_check_report report;
    report.file = path;
    std::string bytes;
    try {
        bytes = read_file_bytes(path, read);
    } catch (const file_read_error& e) {
        report.stop = log_stop{0, e.opened() ? log_stop_rule::read_failed : log_stop_rule::cannot_open, {}};
        report.system_error = e.error();
        return report;
    }
    // The reader reads the bytes read here, so that the report and the line count describe one content.
    memory_file source{bytes};
    uninstall_log log;
    read_open_log(log, &source, log_read_block_size, &read_memory, &report.stop, &report.written);
    report.install_title = log.install_title;
    report.entries.assign(std::make_move_iterator(log.entries.begin()), std::make_move_iterator(log.entries.end()));
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    report.encoding = utf16 ? log_encoding::utf16 : log_encoding::ansi;
    if (report.stop && report.stop->line_number > 0) {
        const int total = count_lines(bytes, utf16);
        report.lines_after_stop = total > report.stop->line_number ? total - report.stop->line_number : 0;
    }
    find_warnings(report);
    return report;
}

} // namespace details

std::string report_text(const log_check_report& report)
{
    std::wstring out;
    // About a line of 80 characters for each entry and warning.
    out.reserve((report.entries.size() + report.warnings.size() + 16) * 80);
    out += report.file + L": ";
    if (report.stop && report.stop->line_number == 0) {
        out += stop_rule_text(report.stop->rule) + L" (" + windows_error_text(report.system_error) + L")\n";
        out += L"result: the file cannot be read\n";
        return utf8(out);
    }
    out += report.encoding == log_encoding::utf16 ? L"UTF-16 log\n" : L"8-bit log (code page 1252)\n";
    out += L"  install title:   " + report.install_title + L"\n";
    out += L"  install folder:  " + report.written.install_folder + L"\n";
    out += L"  shortcut folder: " + report.written.shortcut_folder + L"\n";
    out += L"entries read: " + std::to_wstring(report.entries.size()) +
           L" (the uninstaller walks them from the last to the first)\n";
    int index = 0;
    for (const log_entry& e : report.entries) {
        wchar_t prefix[64] = {};
        std::swprintf(prefix, 64, L"  %4d  %d:%02X:%d  ", ++index, e.type, e.sub_kind < 0 ? 0xFF : e.sub_kind,
                      e.flag ? 1 : 0);
        out += prefix;
        out += action_of(e).text;
        if (!e.path.empty()) {
            out += L": " + e.path;
        }
        out += L'\n';
    }
    if (report.stop) {
        out += L"reading stops at line " + std::to_wstring(report.stop->line_number) + L": " +
               stop_rule_text(report.stop->rule) + L"\n";
        out += L"  the line: \"" + report.stop->text + L"\"\n";
        out += L"  lines after it, not read: " + std::to_wstring(report.lines_after_stop) + L"\n";
    }
    if (!report.warnings.empty()) {
        out += L"warnings: " + std::to_wstring(report.warnings.size()) + L"\n";
        for (const log_warning& w : report.warnings) {
            out += L"  " + w.message + L"\n";
        }
    }
    switch (report.exit_code()) {
    case 0:
        out += L"result: clean\n";
        break;
    case 1:
        out += L"result: warnings only\n";
        break;
    default:
        out += L"result: reading stops early\n";
        break;
    }
    return utf8(out);
}

std::string report_json(const log_check_report& report)
{
    std::string out = "{\"file\":" + json_string(report.file);
    out += ",\"encoding\":";
    out += report.encoding == log_encoding::utf16 ? "\"utf16\"" : "\"ansi\"";
    out += ",\"header\":{\"install_title\":" + json_string(report.install_title) +
           ",\"install_folder\":" + json_string(report.written.install_folder) +
           ",\"shortcut_folder\":" + json_string(report.written.shortcut_folder) + "}";
    out += ",\"entries\":[";
    int index = 0;
    for (const log_entry& e : report.entries) {
        if (index++ > 0) {
            out += ',';
        }
        const entry_action action = action_of(e);
        out += "{\"type\":" + std::to_string(e.type) + ",\"sub_kind\":" + std::to_string(e.sub_kind) +
               ",\"flag\":" + (e.flag ? "true" : "false") + ",\"path\":" + json_string(e.path) +
               ",\"action\":" + json_string(action.id) + ",\"action_text\":" + json_string(action.text) + "}";
    }
    out += "],\"stop\":";
    if (report.stop) {
        out += "{\"line\":" + std::to_string(report.stop->line_number) +
               ",\"rule\":" + json_string(stop_rule_id(report.stop->rule)) +
               ",\"rule_text\":" + json_string(stop_rule_text(report.stop->rule)) +
               ",\"text\":" + json_string(report.stop->text) +
               ",\"lines_lost\":" + std::to_string(report.lines_after_stop);
        if (report.stop->line_number == 0) {
            out += ",\"error\":" + std::to_string(report.system_error) +
                   ",\"error_text\":" + json_string(system_error_text(report.system_error, 0));
        }
        out += "}";
    } else {
        out += "null";
    }
    out += ",\"warnings\":[";
    index = 0;
    for (const log_warning& w : report.warnings) {
        if (index++ > 0) {
            out += ',';
        }
        out += "{\"kind\":" + json_string(w.kind.c_str()) + ",\"entry\":" + std::to_string(w.entry) +
               ",\"message\":" + json_string(w.message) + "}";
    }
    out += "],\"exit_code\":" + std::to_string(report.exit_code()) + "}\n";
    return out;
}

} // namespace ks
