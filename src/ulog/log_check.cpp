#include "ulog/log_check.h"

#include "platform/file_bytes.h"
#include "platform/path_identity.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace ks {

namespace {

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
        // Kept and private files (those kept at least when the user keeps private parameters) are the
        // user's, not the product's: they may live anywhere.
        const bool users = is_kept_file(e, true);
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

} // namespace

int log_check_report::exit_code() const noexcept
{
    if (stop) {
        return 2;
    }
    return warnings.empty() ? 0 : 1;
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
    report.encoding = log.utf16 ? log_encoding::utf16 : log_encoding::ansi;
    if (report.stop && report.stop->line_number > 0) {
        const int total = count_lines(bytes, log.utf16);
        report.lines_after_stop = total > report.stop->line_number ? total - report.stop->line_number : 0;
    }
    find_warnings(report);
    return report;
}

} // namespace details

} // namespace ks
