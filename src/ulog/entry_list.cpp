/*
 * Turns a text list into calls on a log writer, line by line. Header items are gathered first and
 * go to the writer together just before the first entry, or at the end when there is none; entries
 * are passed on at once, in list order. An error therefore leaves the writer with the entries of
 * the lines before it.
 */
#include "ulog/entry_list.h"

#include "platform/w2a_codecvt.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace ks {

namespace {

struct simple_item {
    const char* keyword;
    int type;
    int sub_kind;
};

// What each short keyword stands for in a log entry. These entries get a true flag and leave the
// numbering to the writer; an empty path is not refused here.
constexpr simple_item simple_items[] = {
    {"folder", entry_folder, 0},
    {"file", entry_file_first, 0},
    {"kept", entry_file_first, sub_kind_kept},
    {"private", entry_file_first, sub_kind_private},
};

bool parse_number(const std::string& text, int base, long long low, long long high, long long& value)
{
    // strtoll would read an empty text as 0 and stop at its end, which the test below would
    // accept.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, base);
    // errno, cleared beforehand because strtoll leaves it alone on success, shows an overflow; the
    // end test refuses "12x" and a text with a zero character inside. In base 16 a leading "0x" is
    // accepted.
    return errno == 0 && end == text.c_str() + text.size() && value >= low && value <= high;
}

} // namespace

void write_entry_list(const std::string& list, uninstall_log_writer& writer)
{
    std::istringstream lines(list);
    std::string line;
    log_header header;
    bool header_written = false;
    // Blank and comment lines are counted too, so that the number in an error is the one an editor
    // shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        // Left in place, the mark would become part of the first keyword, or hide a '#'.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
        }
        // getline cuts at the line feed only, so a list with Windows line ends still has its
        // carriage returns.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string where = "line " + std::to_string(number) + ": ";
        // Bytes that are not UTF-8 would otherwise reach the log as some character nobody wrote.
        if (widen(line, CP_UTF8).empty()) {
            throw entry_list_error(where + "not UTF-8 text");
        }
        // Only the first space separates; further ones belong to the value. Without a space the
        // whole line is the keyword and the value is empty.
        const std::size_t space = line.find(' ');
        const std::string keyword = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        const std::wstring text = widen(rest, CP_UTF8);
        std::wstring* header_value = keyword == "comment"           ? &header.comment
                                     : keyword == "title"           ? &header.install_title
                                     : keyword == "install-folder"  ? &header.install_folder
                                     : keyword == "shortcut-folder" ? &header.shortcut_folder
                                                                    : nullptr;
        // A header item given twice keeps its last value. After the first entry it is refused,
        // since the header has already gone to the writer.
        if (header_value != nullptr) {
            if (header_written) {
                throw entry_list_error(where + "the header item '" + keyword + "' comes after an entry");
            }
            *header_value = text;
            continue;
        }
        if (!header_written) {
            writer.set_header(header);
            header_written = true;
        }
        bool simple = false;
        for (const simple_item& item : simple_items) {
            if (keyword == item.keyword) {
                writer.add(log_entry{item.type, item.sub_kind, true, text});
                simple = true;
            }
        }
        if (simple) {
            continue;
        }
        if (keyword == "registration" || keyword == "inert") {
            if (!rest.empty()) {
                throw entry_list_error(where + "'" + keyword + "' takes no path");
            }
            writer.add(log_entry{keyword == "registration" ? entry_registration : entry_inert, 0, true, L""});
            continue;
        }
        if (keyword == "entry") {
            // Three fields, one space after each, then the path as it stands.
            std::string fields[3];
            std::size_t at = 0;
            for (std::string& field : fields) {
                const std::size_t next = rest.find(' ', at);
                field = rest.substr(at, next == std::string::npos ? std::string::npos : next - at);
                at = next == std::string::npos ? rest.size() + 1 : next + 1;
            }
            // For "5 1FF 1 C:\a b" the loop leaves `at` on the C, so spaces in the path survive.
            // When the flag ends the line, `at` is one past the size, where substr would throw;
            // that is an entry without a path.
            const std::string path = at <= rest.size() ? rest.substr(at) : std::string();
            long long sequence = 0;
            long long code = 0;
            if (!parse_number(fields[0], 10, INT_MIN, INT_MAX, sequence) ||
                !parse_number(fields[1], 16, 0, 0xFFFF, code) || (fields[2] != "0" && fields[2] != "1")) {
                throw entry_list_error(where + "'entry' takes a sequence number, a hexadecimal code from 0 to FFFF "
                                               "and a flag digit 0 or 1, then the path");
            }
            // The high byte is the type and the low byte the sub-kind, with FF standing for -1:
            // 1FF gives type 1 and sub-kind -1, 203 gives type 2 and sub-kind 3.
            const int low = static_cast<int>(code & 0xFF);
            writer.add(
                log_entry{static_cast<int>(code >> 8), low == 0xFF ? -1 : low, fields[2] == "1", widen(path, CP_UTF8)},
                static_cast<int>(sequence));
            continue;
        }
        throw entry_list_error(where + "unknown item '" + keyword + "'");
    }
    // A list without entries still sets the header, even an empty one.
    if (!header_written) {
        writer.set_header(header);
    }
}

} // namespace ks
