#include "uninstall/uninstall_log_writer.h"

#include "platform/path_identity.h"
#include "platform/random_source.h"
#include "platform/system_error.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"
#include "uninstall/log_grammar.h"
#include "uninstall/log_lines.h"

#include <algorithm>
#include <climits>
#include <cwchar>

namespace ks {

namespace {

constexpr UINT log_code_page = 1252;
const std::wstring_view line_end = L"\r\n";

std::string to_utf8(const std::wstring& text)
{
    return narrow(text, CP_UTF8);
}

// A value as a refusal names it: what() ends at a zero and a line break splits the message, so those
// appear as <NUL>, <CR> and <LF>, which no path can hold.
std::string shown(const std::wstring& value)
{
    std::wstring text;
    text.reserve(value.size());
    for (const wchar_t c : value) {
        switch (c) {
        case L'\0':
            text += L"<NUL>";
            break;
        case L'\r':
            text += L"<CR>";
            break;
        case L'\n':
            text += L"<LF>";
            break;
        default:
            text += c;
        }
    }
    return to_utf8(text);
}

// True when the 8-bit form reads the text back unchanged.
bool fits_code_page(const std::wstring& text)
{
    if (text.empty()) {
        return true;
    }
    const std::string bytes = narrow(text, log_code_page);
    return !bytes.empty() && widen(bytes, log_code_page) == text;
}

// A text the reader takes as it stands on a line: no line break or zero inside, and no white space at
// either end, which the reader trims.
std::wstring why_text_unreadable(const std::wstring& text, log_encoding encoding)
{
    if (text.find_first_of(std::wstring_view(L"\n\0", 2)) != std::wstring::npos) {
        return L"holds a line feed or a zero, where the reader ends the line or the text";
    }
    if (!text.empty() && (details::is_log_white_space(text.front()) || details::is_log_white_space(text.back()))) {
        return L"begins or ends with white space, which the reader removes";
    }
    if (encoding == log_encoding::ansi && !fits_code_page(text)) {
        return L"holds a character that code page 1252 cannot hold";
    }
    return {};
}

std::size_t line_limit(log_encoding encoding, bool first_line)
{
    // The carriage return stays in the reader's buffer with the line.
    if (encoding == log_encoding::ansi) {
        return details::max_8bit_line - 1;
    }
    return (first_line ? details::max_utf16_first_line : details::max_utf16_line) - 1;
}

} // namespace

namespace details {

std::wstring log_entry_line(const log_entry& entry, int sequence)
{
    const int code = entry.type * 256 + (entry.sub_kind < 0 ? 0xFF : entry.sub_kind);
    wchar_t prefix[40] = {};
    std::swprintf(prefix, 40, L"%d:%03X:%d --", sequence, static_cast<unsigned>(code), entry.flag ? 1 : 0);
    std::wstring line = prefix;
    if (!entry.path.empty()) {
        line += L' ';
        line += entry.path;
    }
    return line;
}

std::string encode_log_lines(const std::vector<std::wstring>& lines, log_encoding encoding)
{
    std::string bytes;
    if (encoding == log_encoding::utf16) {
        bytes = "\xFF\xFE";
        for (const std::wstring& line : lines) {
            const std::wstring text = line + std::wstring(line_end);
            bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
        }
        return bytes;
    }
    for (const std::wstring& line : lines) {
        for (const wchar_t c : line) {
            const std::string one = narrow(std::wstring_view(&c, 1), log_code_page);
            bytes += one.empty() ? std::string("?") : one;
        }
        bytes += "\r\n";
    }
    return bytes;
}

std::wstring why_entry_unreadable(const log_entry& entry, int sequence, log_encoding encoding)
{
    if (sequence < 0) {
        return L"a sequence number below 0";
    }
    if (entry.type < 0 || entry.type > entry_inert) {
        return L"a type outside 0 to 6";
    }
    if (entry.sub_kind < -1 || entry.sub_kind > 254) {
        return L"a sub-kind outside -1 to 254";
    }
    if ((entry.type == entry_registration || entry.type == entry_inert) && !entry.path.empty()) {
        return L"a path on a registration or inert entry, which the reader does not keep";
    }
    const std::wstring why = why_text_unreadable(entry.path, encoding);
    if (!why.empty()) {
        return L"a path that " + why;
    }
    return {};
}

} // namespace details

void uninstall_log_writer::set_header(const log_header& header)
{
    struct value {
        const std::wstring& text;
        const char* name;
    };
    for (const value& v :
         {value{header.comment, "comment"}, value{header.install_title, "install title"},
          value{header.install_folder, "install folder"}, value{header.shortcut_folder, "shortcut folder"}}) {
        const std::wstring why = why_text_unreadable(v.text, encoding_);
        if (!why.empty()) {
            throw log_write_error(std::string("the ") + v.name + " '" + shown(v.text) + "' " + to_utf8(why));
        }
    }
    if (header.install_title.find(L"--") != std::wstring::npos) {
        throw log_write_error("the install title '" + shown(header.install_title) +
                              "' holds \"--\", where the reader cuts the title");
    }
    if (!header.shortcut_folder.empty() && header.install_folder.empty()) {
        throw log_write_error("a shortcut folder needs an install folder: the reader stops at an empty "
                              "install folder line");
    }
    if (!entry_lines_.empty()) {
        throw log_write_error("the header goes before the entries");
    }
    std::vector<std::wstring> lines{L"//Uninstall Log File v1"};
    const bool folders = !header.install_folder.empty();
    const bool title = folders || !header.install_title.empty();
    if (title || !header.comment.empty()) {
        lines.push_back(L"//" + header.comment);
    }
    if (title) {
        lines.push_back(header.install_title.empty() ? L"//Install" : L"//Install " + header.install_title);
    }
    if (folders) {
        lines.push_back(L"//Install Path : " + header.install_folder);
    }
    if (!header.shortcut_folder.empty()) {
        lines.push_back(L"//Shortcut Path : " + header.shortcut_folder);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > line_limit(encoding_, i == 0)) {
            throw log_write_error("header line " + std::to_string(i + 1) + " is longer than the reader's buffer");
        }
    }
    header_lines_ = std::move(lines);
}

void uninstall_log_writer::add(const log_entry& entry)
{
    add(entry, next_sequence_);
}

void uninstall_log_writer::add(const log_entry& entry, int sequence)
{
    const std::string what = "entry " + std::to_string(entry_lines_.size() + 1) + " ('" + shown(entry.path) + "')";
    const std::wstring why = details::why_entry_unreadable(entry, sequence, encoding_);
    if (!why.empty()) {
        throw log_write_error(what + ": " + to_utf8(why));
    }
    if (has_path(entry) && !names_one_place(entry.path)) {
        throw log_write_error(what + ": a path that does not name one place by itself (relative, drive-relative, "
                                     "rooted without a drive, with a \".\" or \"..\" name, or a device or raw "
                                     "form); the uninstaller never acts on such an entry");
    }
    add_line(details::log_entry_line(entry, sequence), what);
    next_sequence_ = sequence == INT_MAX ? sequence : sequence + 1;
}

void uninstall_log_writer::add_line(const std::wstring& line, const std::string& what)
{
    // An entry line is never the first line: the version line comes before it.
    const std::size_t limit = line_limit(encoding_, false);
    std::size_t length = line.size();
    if (encoding_ == log_encoding::ansi) {
        length = narrow(line, log_code_page).size();
    }
    if (length > limit) {
        throw log_write_error(what + ": the line is " + std::to_string(length) + " characters long, over the " +
                              std::to_string(limit) + " the reader's buffer holds");
    }
    entry_lines_.push_back(line);
}

std::string uninstall_log_writer::bytes() const
{
    std::vector<std::wstring> lines = header_lines_;
    lines.insert(lines.end(), entry_lines_.begin(), entry_lines_.end());
    return details::encode_log_lines(lines, encoding_);
}

void uninstall_log_writer::write_file(const std::wstring& path) const
{
    details::replace_file(path, bytes());
}

namespace details {

void replace_file(const std::wstring& path, const std::string& content, file_writer write)
{
    // A name beside the target, in the same folder and so on the same volume, that nothing holds yet.
    std::wstring temporary;
    unique_file file;
    for (int draw = 0; draw < replace_file_draws && !file; ++draw) {
        wchar_t suffix[16] = {};
        std::swprintf(suffix, 16, L".%08x.tmp", static_cast<unsigned>(random_int(0, 0x7FFFFFFF)));
        temporary = path + suffix;
        file.reset(::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (!file) {
        throw_system_error(::GetLastError(), "cannot create a file beside the log file");
    }
    // Until the replacement, a failure takes the new file away again and leaves the target as it was.
    const auto fail = [&](const char* what) {
        const DWORD error = ::GetLastError();
        FILE_DISPOSITION_INFO dispose{TRUE};
        if (file) {
            ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose);
            file.reset();
        } else {
            ::DeleteFileW(temporary.c_str());
        }
        throw_system_error(error, what);
    };
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
        DWORD written = 0;
        if (!write(file.get(), content.data() + done, chunk, &written, nullptr)) {
            fail("cannot write the log file");
        }
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            fail("cannot write the log file");
        }
        done += written;
    }
    if (!::FlushFileBuffers(file.get())) {
        fail("cannot write the log file");
    }
    file.reset();
    if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail("cannot replace the log file");
    }
}

} // namespace details

} // namespace ks
